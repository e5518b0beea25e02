# The test network: the window's preset addresses and every ICMP outcome the kernel gives.
#
#   client (the command) 192.168.7.100/24, default route via the router
#     └─ veth ─ router 192.168.7.1, also 192.168.1.1 and 192.168.0.1 (forwards; answers echoes)
#                 ├─ 10.10.0.0/24 "unreachable" route: host unreachable (type 3 code 1)
#                 ├─ 10.11.0.0/24 "prohibit" route: administratively prohibited (type 3 code 13)
#                 ├─ 10.12.0.0/24 "blackhole" route: silence, timeouts
#                 └─ veth ─ far 10.7.1.2 (answers echo requests)
#                           10.66.0.0/16 loops between router and far: time to live exceeded
#
# Names: router.lab and far.lab (hosts file). With --dns silent, other names go to 10.12.0.53,
# behind the blackhole route. Hosts for nsenter: PINGTOOL_LAB_ROUTER, PINGTOOL_LAB_FAR.
new_host router
new_host far

link client pc0 192.168.7.100/24 router rt0 192.168.7.1/24
ip route add default via 192.168.7.1
at router ip addr add 192.168.1.1/32 dev lo  # the window's preset addresses
at router ip addr add 192.168.0.1/32 dev lo
link router rt1 10.7.1.1/24 far far0 10.7.1.2/24
at router ip route add unreachable 10.10.0.0/24
at router ip route add prohibit 10.11.0.0/24
at router ip route add blackhole 10.12.0.0/24
at router ip route add 10.66.0.0/16 via 10.7.1.2
at far ip route add default via 10.7.1.1
at far ip route add 10.66.0.0/16 via 10.7.1.1
for h in router far; do
  sysctl_at "$h" net/ipv4/ip_forward=1 net/ipv4/icmp_ratelimit=0
done

hosts_file=$'127.0.0.1 localhost\n192.168.7.1 router.lab\n10.7.1.2 far.lab'
silent_name_server=10.12.0.53
