# The benchmark network: one link, hosts that answer late, a silent one and a flood source, over
# IPv4 and IPv6 (unique-local addresses only).
#
#   client (the command) 10.77.0.1/24 and fd77::1/64 on cli0
#     └─ veth ─ far 10.77.0.2/24 and fd77::2/64 on far0, the kernel's echo answers off in both
#               families (echo_ignore_all), and the test hosts' addresses:
#                 10.77.0.10 ... 10.77.0.14       answered by bench_responder
#                 fd77::10 ... fd77::14           answered by bench_responder
#                 10.77.0.20, fd77::20            never answered (silent)
#                 10.77.0.30                      source of the foreign ICMP flood
#
# Neighbour entries are fixed on both sides, so no address resolution (ARP, neighbour discovery)
# gets into a measured round trip. No duplicate address detection, no router solicitations, no
# ICMPv6 rate limits, and none for ICMP on far. Host for nsenter: PINGTOOL_LAB_FAR.
new_host far

# Before the link exists, so that its ends start without them.
for h in client far; do
  sysctl_at "$h" net/ipv6/conf/all/accept_dad=0 net/ipv6/conf/default/accept_dad=0 \
    net/ipv6/conf/all/router_solicitations=0 net/ipv6/conf/default/router_solicitations=0 \
    net/ipv6/icmp/ratelimit=0
done
link client cli0 10.77.0.1/24 far far0 10.77.0.2/24
sysctl_at client net/ipv4/conf/all/accept_redirects=0 net/ipv6/conf/all/accept_redirects=0
for host in 10 11 12 13 14 20 30; do
  at far ip addr add "10.77.0.$host/32" dev far0
done
sysctl_at far net/ipv4/icmp_echo_ignore_all=1 net/ipv4/icmp_ratelimit=0 \
  net/ipv6/icmp/echo_ignore_all=1
addr6 client cli0 fd77::1/64
addr6 far far0 fd77::2/64
for host in 10 11 12 13 14 20; do
  addr6 far far0 "fd77::$host/128"
done

mac() { at "$1" ip -o link show "$2" | sed -n 's|.*link/ether \([0-9a-f:]*\).*|\1|p'; }
client_mac=$(mac client cli0)
far_mac=$(mac far far0)
for host in 2 10 11 12 13 14 20 30; do
  ip neigh replace "10.77.0.$host" lladdr "$far_mac" dev cli0 nud permanent
done
for host in 2 10 11 12 13 14 20; do
  ip -6 neigh replace "fd77::$host" lladdr "$far_mac" dev cli0 nud permanent
done
at far ip neigh replace 10.77.0.1 lladdr "$client_mac" dev far0 nud permanent
at far ip -6 neigh replace fd77::1 lladdr "$client_mac" dev far0 nud permanent
