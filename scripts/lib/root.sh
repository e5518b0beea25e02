# as_root REASON COMMAND: runs the shell command line COMMAND as root. As root it simply runs;
# otherwise it goes through sudo, after one line that says what for (REASON, e.g. "to install the
# missing Debian packages: cmake g++"), so that a password prompt never comes unexplained. Where
# sudo cannot be used (not installed, or it would ask for a password and you are in none of the
# groups that sudoers admits by default), or sudo fails, it prints the exact command to run as root
# and returns 1.
as_root() {
  local reason=$1 command=$2
  if [ "$(id -u)" = 0 ]; then
    sh -c "$command"
    return
  fi
  if can_sudo; then
    echo "Running as root through sudo, $reason."
    sudo sh -c "$command" && return 0
    echo "That did not work through sudo."
  else
    echo "Root is needed $reason, and sudo cannot be used by $(id -un) here."
  fi
  echo "As root (for example after \"su -\"), run:"
  echo
  echo "    $command"
  echo
  return 1
}

# can_sudo: whether sudo is there for you: it runs without a password, or you are in a group that
# Debian's and Ubuntu's sudoers admit (sudo, admin) and it will ask for your password.
can_sudo() {
  command -v sudo >/dev/null || return 1
  sudo -n true 2>/dev/null && return 0
  id -Gn "$(id -un)" | tr ' ' '\n' | grep -qx -e sudo -e admin
}
