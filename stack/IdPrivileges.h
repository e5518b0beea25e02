// The process's privileges: what it keeps, what it gives up at start-up, and what nothing loaded
// into it later may do with the sockets it holds.
#pragma once

// Whether the process holds CAP_NET_RAW in its permitted set (granted to the program file, or as
// root).
bool HoldsRawSocketRight();

// The start-up of a program that may hold the raw-socket right, before anything can load code into
// it and while it has one thread: where it holds the right, the socket helper is started
// (IdSocketHelper.h) and the stack asks it for raw sockets; then the process gives up every
// capability (permitted, effective, inheritable, ambient), sets no_new_privs, and installs
// the socket filter below. Raises EIdException when any of it fails (the program must not go on
// with a right it meant to give up), except the filter where no helper was started.
void SeparatePrivileges();

// Gives up every capability but CAP_NET_RAW and sets no_new_privs (the helper's own start).
// Raises EIdException on failure.
void KeepOnlyRawSocketRight();

// Gives up every capability and sets no_new_privs. Raises EIdException on failure.
void DropAllPrivileges();

// A seccomp filter on this process and everything it starts: the raw sockets it is given stay ICMP
// sockets. It refuses setsockopt IP_HDRINCL and IPV6_HDRINCL (which would let the holder of a raw
// socket write any IP header: any protocol, any source), io_uring (which could set socket options
// past the filter) and system calls of another architecture or ABI (which it could not inspect).
// Everything else is allowed. Needs no_new_privs. Raises EIdException on failure.
void InstallSocketFilter();
