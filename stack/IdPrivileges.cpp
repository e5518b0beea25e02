/*
 * Manages the process's Linux capabilities and a seccomp filter. SeparatePrivileges is the entry:
 * when CAP_NET_RAW is held it first starts the socket helper and hands it over, then drops every
 * capability through KeepOnly, which also sets no_new_privs, and last installs the filter, which
 * the kernel accepts unprivileged only once no_new_privs is set. Every failure ends in an
 * EIdException carrying errno's text.
 */
#include "IdPrivileges.h"

#include <linux/audit.h>
#include <linux/capability.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <netinet/in.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "IdException.h"
#include "IdSocketHelper.h"

namespace {

#if defined(__x86_64__)
constexpr std::uint32_t NativeArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr std::uint32_t NativeArch = AUDIT_ARCH_AARCH64;
#else
#error "the socket filter knows x86-64 and AArch64 only"
#endif

[[noreturn]] void Fail(const char* AWhat) {
  throw EIdException(std::string(AWhat) + ": " + std::strerror(errno));
}

struct TCapabilities {
  __user_cap_data_struct Sets[_LINUX_CAPABILITY_U32S_3] = {};
};

TCapabilities ReadCapabilities() {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  TCapabilities caps;
  if (syscall(SYS_capget, &header, caps.Sets) != 0) Fail("capget");
  return caps;
}

// Leaves the process with exactly ACapability (-1: none) permitted and effective, nothing
// inheritable or ambient, and no_new_privs set; checks that it took.
void KeepOnly(int ACapability) {
  TCapabilities wanted;
  if (ACapability >= 0) {
    // Capability sets are split into 32-bit words: CAP_NET_RAW (13) lands in word 0, bit 13.
    const auto bit = static_cast<std::uint32_t>(1) << (ACapability % 32);
    wanted.Sets[ACapability / 32].permitted = bit;
    wanted.Sets[ACapability / 32].effective = bit;
  }
  // EINVAL is tolerated, since kernels without ambient capabilities reject this prctl; any other
  // failure is fatal.
  if (prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0) != 0 && errno != EINVAL) {
    Fail("clearing the ambient capabilities");
  }
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  if (syscall(SYS_capset, &header, wanted.Sets) != 0) Fail("capset");
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) Fail("no_new_privs");
  // Reading the sets back confirms the drop instead of relying on capset's return alone; a
  // mismatch is reported as EPERM.
  const TCapabilities now = ReadCapabilities();
  for (int i = 0; i < _LINUX_CAPABILITY_U32S_3; ++i) {
    if (now.Sets[i].permitted != wanted.Sets[i].permitted ||
        now.Sets[i].effective != wanted.Sets[i].effective || now.Sets[i].inheritable != 0) {
      errno = EPERM;
      Fail("giving up capabilities");
    }
  }
}

// Offset of the low 32 bits of a system call's argument (little-endian).
constexpr std::uint32_t ArgLow(int AIndex) {
  // seccomp_data stores each argument in 64 bits; on a little-endian host the low half comes
  // first, so argument 1's low word sits at args + 8.
  return static_cast<std::uint32_t>(offsetof(seccomp_data, args) + 8 * AIndex);
}

}  // namespace

bool HoldsRawSocketRight() {
  const TCapabilities caps = ReadCapabilities();
  return (caps.Sets[CAP_NET_RAW / 32].permitted & (1u << (CAP_NET_RAW % 32))) != 0;
}

void KeepOnlyRawSocketRight() {
  KeepOnly(CAP_NET_RAW);
}

void DropAllPrivileges() {
  KeepOnly(-1);
}

void InstallSocketFilter() {
  constexpr std::uint32_t Allow = SECCOMP_RET_ALLOW;
  constexpr std::uint32_t NoSuchCall = SECCOMP_RET_ERRNO | ENOSYS;
  constexpr std::uint32_t Refuse = SECCOMP_RET_ERRNO | EPERM;
  // The program first answers any call made under another architecture with ENOSYS, then loads the
  // system-call number into the accumulator for every check that follows.
  std::vector<sock_filter> program = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, NativeArch, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, NoSuchCall),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
  };
#if defined(__x86_64__)
  // The x32 ABI's numbers reach the same calls under other numbers.
  program.push_back(BPF_JUMP(BPF_JMP | BPF_JGE | BPF_K, 0x40000000u, 0, 1));
  program.push_back(BPF_STMT(BPF_RET | BPF_K, NoSuchCall));
#endif
  // Each io_uring call gets its own compare: on a mismatch the jump skips the return, on a match
  // the call fails with ENOSYS.
  for (const std::uint32_t call :
       {__NR_io_uring_setup, __NR_io_uring_enter, __NR_io_uring_register}) {
    program.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, call, 0, 1));
    program.push_back(BPF_STMT(BPF_RET | BPF_K, NoSuchCall));
  }
  // Jump offsets count instructions after the jump. Traced: any call but setsockopt is allowed;
  // for level IPPROTO_IP, name IP_HDRINCL skips 4 to Refuse and any other name skips 3 to Allow;
  // for IPPROTO_IPV6, IPV6_HDRINCL skips 1 to Refuse; any other level skips 2 to Allow.
  const std::vector<sock_filter> options = {
      // setsockopt(socket, level, name, ...): the level and name are ints, compared as the
      // kernel reads them (the low 32 bits).
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_setsockopt, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, Allow),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, ArgLow(1)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, IPPROTO_IP, 0, 2),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, ArgLow(2)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, IP_HDRINCL, 4, 3),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, IPPROTO_IPV6, 0, 2),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, ArgLow(2)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, IPV6_HDRINCL, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, Allow),
      BPF_STMT(BPF_RET | BPF_K, Refuse),
  };
  program.insert(program.end(), options.begin(), options.end());

  sock_fprog filter{static_cast<unsigned short>(program.size()), program.data()};
  if (prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) != 0) Fail("the socket filter");
}

void SeparatePrivileges() {
  // The right is checked before anything is dropped: once DropAllPrivileges has run it is gone and
  // no helper could be given it.
  const bool helped = HoldsRawSocketRight();
  if (helped) {
    pid_t helper = 0;
    UseSocketHelper(StartSocketHelper(helper));
  }
  DropAllPrivileges();
  try {
    InstallSocketFilter();
  } catch (const EIdException&) {
    // Without raw sockets from a helper there is nothing for the filter to keep ICMP; a system
    // without seccomp still runs the program then.
    if (helped) throw;
  }
}
