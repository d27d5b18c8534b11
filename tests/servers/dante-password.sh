#!/bin/sh
# dante-password.sh DIR CONFIG DANTED-ARGS...
# Runs Dante with user name and password (SOCKS 5 method 2). Dante checks
# them against the system's users, so it gets users of its own: in a private
# mount namespace, copies of /etc/passwd and /etc/shadow that add the test
# user "kestr-socks" (password "s3cret") are mounted over the real files.
# Nothing outside the proxy's namespace changes and nothing is left behind:
# no user is made on the machine. As root a mount namespace is enough;
# otherwise a user namespace maps the caller to root, and Dante, having no
# other user there, does not switch users.
set -e
dir=$1
conf=$2
shift 2
user=kestr-socks
# SHA-512 crypt of "s3cret" (openssl passwd -6 -salt kestrsalt s3cret).
hash='$6$kestrsalt$cjsd/cxgu3lXZGlBzuwHwcXqSMY0jdczzD9UqA93NNsFXV1zcbrk32ihZoAbi9EZlNolli4edBZ.zXANjlW2R/'
cp /etc/passwd "$dir/passwd"
echo "$user:x:64999:65534::/nonexistent:/usr/sbin/nologin" >> "$dir/passwd"
echo "$user:$hash:19000:0:99999:7:::" > "$dir/shadow"
chmod 600 "$dir/shadow"
if [ "$(id -u)" = 0 ]; then
  ns="unshare --mount"
else
  sed -i '/^user\./d' "$conf"
  ns="unshare --map-root-user --mount"
fi
exec $ns sh -c 'mount --bind "$0/passwd" /etc/passwd && mount --bind "$0/shadow" /etc/shadow && exec "$@"' \
  "$dir" danted -f "$conf" "$@"
