#!/usr/bin/env bash
# install_in_clean_root.sh PACKAGE_DIR WITH_XVFB EXAMPLE_SOURCE
# Installs the built packages into a fresh minimal Debian 12 root, as a user
# would (apt-get install ./….deb, dependencies from the archive):
#  - lptctl alone first, as on a machine without a display: nothing of Qt or
#    X may come with it, and it stays small;
#  - then every package, with build-essential, pkg-config and cmake: the
#    programs run from their installed paths, and the example program of
#    docs/library.md (EXAMPLE_SOURCE) is built against libportio-dev with
#    pkg-config and with find_package(portio), and run.
# Then the old module's name: python3-parallel from the archive, replaced by
# python3-portio-parallel (a script written for the old module runs on it
# unchanged), purged, and the old module installed and answering again.
# Each time it removes the packages as the README says (purge with
# --autoremove), checks that none of their files is left, that all they
# brought is gone with them, and that nothing is left in dpkg's "rc" state.
#
# The minimal root (debootstrap --variant=minbase, from the mirror this
# machine's apt sources name) and the packages apt downloads are kept in
# LPT_CLEAN_ROOT_CACHE (default /var/cache/lptpanel-tests), outside any build
# tree, so that only the first run waits for them; each run's copy of the
# root is made there too. Nothing else is written outside TMPDIR. Needs root for chroot;
# exits 77 (skipped) when it cannot run here: not root, no debootstrap, or no
# way to the mirror.
set -euo pipefail

packages=${1:?folder of the built .deb files}
with_xvfb=${2:?path of with_xvfb.sh}
example_source=${3:?the documentation with the example program (docs/library.md)}
checks=$(dirname "$0")/clean_root_checks.sh
wait_until=$(dirname "$0")/../support/wait_until.sh
cache=${LPT_CLEAN_ROOT_CACHE:-/var/cache/lptpanel-tests}
suite=bookworm
started=$SECONDS

skip() {
  echo "SKIPPED: $*"
  exit 77
}
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
phase() { echo "== $* ($((SECONDS - started)) s)"; }

[[ $(id -u) == 0 ]] || skip "chroot needs root; run as root to install into a clean root"
for tool in debootstrap chroot; do
  command -v "$tool" >/dev/null || skip "$tool is missing (tools/install-deps.sh test installs debootstrap)"
done
debs=()
for name in libportio1 libportio-dev lptctl lptpanel python3-portio python3-portio-parallel; do
  deb=("$packages/${name}"_*.deb)
  [[ -f ${deb[0]} ]] || fail "no ${name}_….deb in $packages: build the packages first"
  debs+=("${deb[0]}")
done

# The Debian mirror this machine's apt sources name for the suite.
mirror() {
  local file uri
  for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [[ -f $file ]] || continue
    uri=$(awk -v suite="$suite" '$1 == "deb" && $3 == suite { print $2; exit }' "$file")
    [[ -n $uri ]] && { echo "$uri"; return; }
  done
  for file in /etc/apt/sources.list.d/*.sources; do
    [[ -f $file ]] || continue
    uri=$(awk -v suite="$suite" '
      /^[[:space:]]*$/ { if (has_suite && uri != "") { print uri; exit } uri = ""; has_suite = 0 }
      $1 == "URIs:" { uri = $2 }
      $1 == "Suites:" { for (i = 2; i <= NF; i++) if ($i == suite) has_suite = 1 }
      END { if (has_suite && uri != "") print uri }' "$file" | head -n 1)
    [[ -n $uri ]] && { echo "$uri"; return; }
  done
  echo http://deb.debian.org/debian
}
mirror=$(mirror)
release=$(mktemp)
reached=0
/usr/lib/apt/apt-helper download-file "$mirror/dists/$suite/Release" "$release" >/dev/null 2>&1 &&
  reached=1
rm -f "$release"
((reached)) || skip "the mirror $mirror cannot be reached"
echo "mirror: $mirror"

# The pristine root, made once: the suite's minimal system with a user. A
# root made another way (another mirror, an older recipe) is made again.
pristine=$cache/$suite-minbase
recipe="debootstrap --variant=minbase $suite $mirror; useradd tester; apt-get clean"
mkdir -p "$cache/apt-archives"
exec 9>"$cache/lock"
flock 9
if [[ ! -d $pristine || $(cat "$pristine.recipe" 2>/dev/null) != "$recipe" ]]; then
  phase "debootstrap --variant=minbase $suite into $pristine"
  rm -rf --one-file-system "$pristine" "$pristine.recipe"
  partial=$pristine.partial
  rm -rf --one-file-system "$partial"
  debootstrap --variant=minbase "$suite" "$partial" "$mirror" >"$cache/debootstrap.log" 2>&1 ||
    fail "debootstrap failed; its log: $cache/debootstrap.log"
  chroot "$partial" useradd --create-home --shell /bin/bash tester
  chroot "$partial" apt-get clean
  mv "$partial" "$pristine"
  echo "$recipe" >"$pristine.recipe"
fi

work=$(mktemp -d "$cache/run-XXXXXX")
root=$work/root
cleanup() {
  local status=$?
  if [[ -d $root ]]; then
    umount --lazy "$root/proc" 2>/dev/null || true
    if grep -q " $root/" /proc/mounts; then
      echo "still mounted under $root, left in place" >&2
    else
      rm -rf --one-file-system "$work"
    fi
  fi
  exit "$status"
}
trap cleanup EXIT
phase "a fresh copy of the clean root"
cp -a "$pristine" "$root"
flock -u 9
mount -t proc proc "$root/proc"
cp /etc/resolv.conf "$root/etc/resolv.conf"
mkdir -p -m 1777 "$root/tmp/.X11-unix"
in_root() { chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin DEBIAN_FRONTEND=noninteractive "$@"; }

phase "apt-get update"
printf 'deb %s %s main\n' "$mirror" "$suite" >"$root/etc/apt/sources.list"
in_root apt-get update -q >"$work/update.log" 2>&1 || { cat "$work/update.log" >&2; fail "apt-get update"; }
cp "$cache"/apt-archives/*.deb "$root/var/cache/apt/archives/" 2>/dev/null || true

packages_now() { in_root dpkg-query -W -f='${db:Status-Status} ${Package}\n' | awk '$1 == "installed" { print $2 }' | sort; }
# apt-get install of some of the built packages, by their names.
install_ours() {
  local name names=()
  for name; do names+=("./$(basename "$packages/${name}"_*.deb)"); done
  chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin DEBIAN_FRONTEND=noninteractive \
    sh -c 'cd /tmp/packages && apt-get install -y -q "$@"' sh "${names[@]}" </dev/null >"$work/install.log" 2>&1 ||
    { tail -n 30 "$work/install.log" >&2; fail "apt-get install of ${names[*]}"; }
  grep -E '^(Setting up|Unpacking|Removing) (libportio|lptctl|lptpanel|python3-portio|python3-parallel)' "$work/install.log" || true
  cp -n "$root"/var/cache/apt/archives/*.deb "$cache/apt-archives/" 2>/dev/null || true
}
as_tester() {
  chroot --userspec=tester:tester "$root" env -i PATH=/usr/bin:/bin HOME=/home/tester "$@"
}
# Purges our packages, checks that none of their files is left, and that
# autoremove leaves exactly the packages there were before (the list in $1).
purge_ours() {
  local before=$1 left=() path
  shift
  in_root dpkg -L "$@" | sort -u >"$work/ours"
  # The README's removal: what they brought goes with them, purged too.
  in_root apt-get purge --autoremove -y -q "$@" </dev/null >"$work/purge.log" 2>&1 ||
    { cat "$work/purge.log" >&2; fail "apt-get purge --autoremove $*"; }
  if in_root dpkg-query -W -f='${db:Status-Abbrev} ${Package}\n' | grep '^rc'; then
    fail "the removal left packages in the rc state (removed, configuration kept)"
  fi
  if in_root dpkg-query -W -f='${Package} ${Status}\n' "$@" 2>/dev/null | grep -v 'not-installed'; then
    fail "dpkg still knows the packages after the purge"
  fi
  while IFS= read -r path; do
    [[ $path == /* && $path != /. ]] || continue
    [[ -e $root$path || -L $root$path ]] || continue
    grep -qxF "$path" "$work/files-before" && continue
    # A folder another package brought (hicolor's icon folders, say) stays.
    in_root dpkg-query -S "$path" >/dev/null 2>&1 && continue
    left+=("$path")
  done <"$work/ours"
  ((${#left[@]} == 0)) || fail "$(printf 'the purge left our files behind:\n%s' "$(printf '%s\n' "${left[@]}")")"
  in_root apt-get autoremove --purge -y -q </dev/null >"$work/autoremove.log" 2>&1 ||
    { cat "$work/autoremove.log" >&2; fail "apt-get autoremove"; }
  packages_now >"$work/packages-after"
  comm -23 "$before" "$work/packages-after" >"$work/packages-gone"
  [[ ! -s $work/packages-gone ]] ||
    fail "$(printf 'apt-get autoremove took away packages that were there before:\n%s' "$(cat "$work/packages-gone")")"
  # apt keeps what a package that was there before recommends (its
  # APT::AutoRemove::RecommendsImportant), and what that depends on:
  # ca-certificates and openssl for the test's tools, say, once ours brought
  # them. Anything else must be gone.
  comm -13 "$before" "$work/packages-after" >"$work/packages-extra"
  local kept others=() reverse_recommends
  : >"$work/packages-kept"
  while IFS= read -r kept; do
    reverse_recommends=$(in_root apt-cache rdepends --installed --no-depends --no-suggests \
      --no-conflicts --no-breaks --no-replaces --no-enhances "$kept" | awk 'NR > 2 { print $1 }' |
      tr -d '|' | sort -u)
    comm -12 "$before" - <<<"$reverse_recommends" | grep -q . && echo "$kept" >>"$work/packages-kept"
  done <"$work/packages-extra"
  local count=-1
  while [[ -s $work/packages-kept ]] && (($(wc -l <"$work/packages-kept") != count)); do
    count=$(wc -l <"$work/packages-kept")
    # shellcheck disable=SC2046 # one package a word
    in_root apt-cache depends --installed --no-recommends --no-suggests --no-conflicts --no-breaks \
      --no-replaces --no-enhances $(cat "$work/packages-kept") </dev/null |
      awk '$1 ~ /Depends:$/ { print $2 }' | sort -u | comm -12 "$work/packages-extra" - |
      sort -u - "$work/packages-kept" -o "$work/packages-kept"
  done
  [[ -s $work/packages-kept ]] &&
    echo "kept for the packages there before: $(paste -sd ' ' "$work/packages-kept")"
  mapfile -t others < <(comm -23 "$work/packages-extra" "$work/packages-kept")
  ((${#others[@]} == 0)) ||
    fail "$(printf 'apt-get autoremove did not take away what the packages brought:\n%s' "$(printf '%s\n' "${others[@]}")")"
}
snapshot() {
  in_root find / -xdev -path /proc -prune -o -print | sort >"$work/files-before"
  packages_now >"$1"
}

mkdir "$root/tmp/packages" "$root/tmp/checks"
cp "${debs[@]}" "$root/tmp/packages/"
# The first C block of the documentation is the example program.
awk '/^```c$/ && !done { inside = 1; next } inside && /^```$/ { inside = 0; done = 1 } inside' \
  "$example_source" >"$root/tmp/checks/example.c"
[[ -s $root/tmp/checks/example.c ]] || fail "no \`\`\`c block in $example_source"
cp "$checks" "$with_xvfb" "$wait_until" "$root/tmp/checks/"
chmod -R a+rX "$root/tmp/checks"

phase "apt-get install ./libportio1_….deb ./lptctl_….deb, alone"
snapshot "$work/packages-minimal"
install_ours libportio1 lptctl
packages_now | comm -13 "$work/packages-minimal" - >"$work/brought"
# Installed-Size is in KiB.
size=$(in_root dpkg-query -W -f='${Installed-Size}\n' $(cat "$work/brought") | awk '{ total += $1 } END { print total }')
echo "lptctl alone: $(wc -l <"$work/brought") packages, $size KiB installed: $(paste -sd ' ' "$work/brought")"
graphical=$(grep -E '^(libqt|qt6|libx|x11|xserver|xkb|libwayland|libgl|libegl|libdrm|libfontconfig|fontconfig|fonts-|libfreetype|libgtk|libcairo|libpango|mesa)' "$work/brought" || true)
[[ -z $graphical ]] || fail "$(printf 'lptctl brought Qt or X with it:\n%s' "$graphical")"
# The tool, the library and nothing else: the C++ run-time is in every root.
[[ $(paste -sd ' ' "$work/brought") == 'libportio1 lptctl' ]] ||
  fail "lptctl brought more than the port library: $(paste -sd ' ' "$work/brought")"
((size <= 1024)) || fail "lptctl and the library take $size KiB: more than a headless machine should give"
as_tester bash /tmp/checks/clean_root_checks.sh lptctl || fail "lptctl did not work alone in the clean root"
phase "apt-get purge lptctl libportio1"
purge_ours "$work/packages-minimal" libportio1 lptctl

phase "the test's own tools: Xvfb, xdotool, build-essential, pkg-config, cmake"
in_root apt-get install -y -q --no-install-recommends xvfb xauth xdotool build-essential pkg-config cmake \
  </dev/null >"$work/tools.log" 2>&1 ||
  { tail -n 30 "$work/tools.log" >&2; fail "installing the test's tools"; }
cp -n "$root"/var/cache/apt/archives/*.deb "$cache/apt-archives/" 2>/dev/null || true
# What exists before our packages come in, to tell their files from others'.
snapshot "$work/packages-with-tools"

phase "apt-get install ./libportio1_….deb ./libportio-dev_….deb ./lptctl_….deb ./lptpanel_….deb ./python3-portio_….deb"
install_ours libportio1 libportio-dev lptctl lptpanel python3-portio

phase "the installed programs and the library, as a user, on the simulated port"
as_tester bash /tmp/checks/with_xvfb.sh bash /tmp/checks/clean_root_checks.sh lptctl windows library python ||
  fail "the programs or the library did not work in the clean root"

phase "apt-get purge"
purge_ours "$work/packages-with-tools" libportio1 libportio-dev lptctl lptpanel python3-portio

phase "python3-parallel from the archive, then ./python3-portio-parallel_….deb in its place"
# A script written for the old module, run unchanged: which module answers,
# and its usual fallback when the port cannot be opened.
cat >"$root/tmp/checks/old_module.py" <<'SCRIPT'
import parallel
from parallel.parallelppdev import Parallel
try:
    port = Parallel(0)
    print(parallel.VERSION, Parallel.__module__, port.setData(5), port.PPRDATA())
except OSError as error:
    print(parallel.VERSION, Parallel.__module__, "OSError", error.errno)
SCRIPT
chmod a+r "$root/tmp/checks/old_module.py"
old_module() { as_tester env PORTIO_BACKEND=sim python3 /tmp/checks/old_module.py 2>&1; }
in_root apt-get install -y -q python3-parallel </dev/null >"$work/old.log" 2>&1 ||
  { tail -n 30 "$work/old.log" >&2; fail "apt-get install python3-parallel"; }
cp -n "$root"/var/cache/apt/archives/*.deb "$cache/apt-archives/" 2>/dev/null || true
answer=$(old_module)
[[ $answer == "0.3 parallel.parallelppdev OSError 2" ]] || fail "the old module answered: $answer"
install_ours libportio1 python3-portio python3-portio-parallel
in_root dpkg-query -W -f='${db:Status-Status}\n' python3-parallel 2>/dev/null | grep -qx installed &&
  fail "python3-parallel is still installed beside python3-portio-parallel"
answer=$(old_module)
[[ $answer == "0.3 portio.parallel None 5" ]] || fail "the script on python3-portio-parallel: $answer"
echo "the old module's script on python3-portio-parallel: $answer"

phase "apt-get purge python3-portio-parallel python3-portio libportio1, then the old module again"
purge_ours "$work/packages-with-tools" python3-portio-parallel python3-portio libportio1
in_root apt-get install -y -q python3-parallel </dev/null >"$work/old.log" 2>&1 ||
  { tail -n 30 "$work/old.log" >&2; fail "apt-get install python3-parallel after the purge"; }
answer=$(old_module)
[[ $answer == "0.3 parallel.parallelppdev OSError 2" ]] || fail "after the purge the old module answered: $answer"
in_root apt-get purge -y -q python3-parallel </dev/null >"$work/old.log" 2>&1 ||
  { tail -n 30 "$work/old.log" >&2; fail "apt-get purge python3-parallel"; }

phase "done"
echo "PASS: installed, used and purged in a clean $suite root in $((SECONDS - started)) s"
