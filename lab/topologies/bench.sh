# The benchmark network: one link, hosts that answer late, a silent one and a flood source.
#
#   client (the command) 10.77.0.1/24 on cli0
#     └─ veth ─ far 10.77.0.2/24 on far0, the kernel's echo answers off (icmp_echo_ignore_all), and
#               the test hosts' addresses:
#                 10.77.0.10 ... 10.77.0.14       answered by bench_responder
#                 10.77.0.20                      never answered (silent)
#                 10.77.0.30                      source of the foreign ICMP flood
#
# Neighbour entries are fixed on both sides, so no address resolution gets into a measured round
# trip. Host for nsenter: PINGTOOL_LAB_FAR.
new_host far

link client cli0 10.77.0.1/24 far far0 10.77.0.2/24
sysctl_at client net/ipv4/conf/all/accept_redirects=0
for host in 10 11 12 13 14 20 30; do
  at far ip addr add "10.77.0.$host/32" dev far0
done
sysctl_at far net/ipv4/icmp_echo_ignore_all=1 net/ipv4/icmp_ratelimit=0

mac() { at "$1" ip -o link show "$2" | sed -n 's|.*link/ether \([0-9a-f:]*\).*|\1|p'; }
client_mac=$(mac client cli0)
far_mac=$(mac far far0)
for host in 2 10 11 12 13 14 20 30; do
  ip neigh replace "10.77.0.$host" lladdr "$far_mac" dev cli0 nud permanent
done
at far ip neigh replace 10.77.0.1 lladdr "$client_mac" dev far0 nud permanent
