# The test network: the window's preset addresses and every ICMP outcome the kernel gives, over
# IPv4 and IPv6 (unique-local addresses only).
#
#   client (the command) 192.168.7.100/24, default route via the router
#                        fd07::100/64, default IPv6 route via fd07::1
#     └─ veth ─ router 192.168.7.1, also 192.168.1.1 and 192.168.0.1 (forwards; answers echoes)
#               fd07::1 and fe80::1 on rt0 (so fe80::1%pc0 from the client; hop limit 64 there)
#                 ├─ 10.10.0.0/24 "unreachable" route: host unreachable (type 3 code 1)
#                 ├─ 10.11.0.0/24 "prohibit" route: administratively prohibited (type 3 code 13)
#                 ├─ 10.12.0.0/24 "blackhole" route: silence, timeouts
#                 ├─ fd07:10::/64 "unreachable" route: no route (ICMPv6 type 1 code 0)
#                 ├─ fd07:11::/64 "prohibit" route: administratively prohibited (type 1 code 1)
#                 ├─ fd07:12::/64 "blackhole" route: silence, timeouts
#                 ├─ fd07:13::/64 a netfilter reject (nft): reject route (type 1 code 6)
#                 ├─ veth ─ far 10.7.1.2 (answers echo requests)
#                 │         10.66.0.0/16 loops between router and far: time to live exceeded
#                 │   rt1   fd07:1::1 ─ far fd07:1::2 (answers; hop limit 63 at the client)
#                 │         fd07:1::99 on-link, nobody there: after about 3 s of failed neighbour
#                 │           discovery the router reports address unreachable (type 1 code 3)
#                 │         fd07:66::/64 loops between router and far: hop limit exceeded (type 3)
#                 ├─ veth rt2 fd07:2::1 ─ slow fd07:2::2: the kernel's echo replies off, each
#                 │         request answered 300 ms late by lab/slow_responder6.py
#                 └─ veth rt3 fd07:3::1, MTU 1280 ─ mtu fd07:3::2 (MTU 1280): an echo request of
#                           more than 1280 bytes gets packet too big (type 2, MTU 1280) from the
#                           router; the client's link keeps 1500
#
# No host has a link out of the lab. ICMPv6 rate limits are off on every host, ICMP's on the router
# and far.
# Names (hosts file): router.lab, far.lab; router6.lab (fd07::1 only), far6.lab (fd07:1::2 only),
# dual.lab (192.168.7.1 and fd07::1). With --dns silent, other names go to 10.12.0.53, behind the
# blackhole route. Hosts for nsenter: PINGTOOL_LAB_ROUTER, PINGTOOL_LAB_FAR, PINGTOOL_LAB_SLOW,
# PINGTOOL_LAB_MTU.
new_host router
new_host far
new_host slow
new_host mtu
# Link-local addresses usable at once too, and no ICMPv6 rate limit anywhere.
for h in client router far slow mtu; do
  sysctl_at "$h" net/ipv6/conf/all/accept_dad=0 net/ipv6/conf/default/accept_dad=0 \
    net/ipv6/icmp/ratelimit=0
done
# The slow host's responder starts while the rest is built.
sysctl_at slow net/ipv6/icmp/echo_ignore_all=1
nsenter --net="/proc/${host_pid[slow]}/ns/net" python3 "$here/slow_responder6.py" 300 \
  >"$work/slow6" &
slow_responder=$!
pids+=("$slow_responder")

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

# IPv6.
addr6 client pc0 fd07::100/64
addr6 router rt0 fd07::1/64 fe80::1/64
ip -6 route add default via fd07::1 dev pc0
addr6 router rt1 fd07:1::1/64
addr6 far far0 fd07:1::2/64
at far ip -6 route add default via fd07:1::1
link router rt2 "" slow slow0 ""
addr6 router rt2 fd07:2::1/64
addr6 slow slow0 fd07:2::2/64
at slow ip -6 route add default via fd07:2::1
link router rt3 "" mtu mtu0 ""
at router ip link set rt3 mtu 1280
at mtu ip link set mtu0 mtu 1280
addr6 router rt3 fd07:3::1/64
addr6 mtu mtu0 fd07:3::2/64
at mtu ip -6 route add default via fd07:3::1
at router ip -6 route add unreachable fd07:10::/64
at router ip -6 route add prohibit fd07:11::/64
at router ip -6 route add blackhole fd07:12::/64
at router ip -6 route add fd07:66::/64 via fd07:1::2
at far ip -6 route add fd07:66::/64 via fd07:1::1
# No route type gives "reject route": netfilter does. Routed towards far, so that without the rule
# the requests would loop instead.
at router ip -6 route add fd07:13::/64 via fd07:1::2
if command -v nft >/dev/null; then
  at router nft -f - <<'RULES'
table ip6 lab {
  chain forward {
    type filter hook forward priority 0; policy accept;
    ip6 daddr fd07:13::/64 reject with icmpv6 type reject-route
  }
}
RULES
else
  echo "lab/run: no nft (Debian package nftables) here: fd07:13::/64 is no reject route" >&2
fi
for h in router far; do
  sysctl_at "$h" net/ipv6/conf/all/forwarding=1
done
until grep -qs '^ready' "$work/slow6"; do
  if ! kill -0 "$slow_responder" 2>/dev/null; then
    echo "lab/run: the slow IPv6 host did not start" >&2
    exit 2
  fi
  sleep 0.01
done

hosts_file=$'127.0.0.1 localhost\n192.168.7.1 router.lab\n10.7.1.2 far.lab\n'
hosts_file+=$'fd07::1 router6.lab\nfd07:1::2 far6.lab\n192.168.7.1 dual.lab\nfd07::1 dual.lab'
silent_name_server=10.12.0.53
