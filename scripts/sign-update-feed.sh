#!/usr/bin/env bash
# Signs a Dulvo release feed, or makes the key pair that signs feeds.
#
#   sign-update-feed.sh keygen KEY.pem      new Ed25519 private key; prints the
#                                           base64 public key for the build
#   sign-update-feed.sh pubkey KEY.pem      prints the base64 public key again
#   sign-update-feed.sh sign KEY.pem FEED   writes FEED.sig (base64 signature
#                                           over FEED's exact bytes)
#
# The private key never belongs in the repository. See docs/update-feed.md.
set -euo pipefail

usage() { sed -n '2,10p' "$0" >&2; exit 2; }

pubkey() {
  # An Ed25519 SubjectPublicKeyInfo is a 12-byte header and the 32-byte key.
  openssl pkey -in "$1" -pubout -outform DER | tail -c 32 | base64 -w0
  echo
}

case "${1:-}" in
  keygen)
    [ $# -eq 2 ] || usage
    [ ! -e "$2" ] || { echo "$2 exists; not overwriting it" >&2; exit 1; }
    (umask 077 && openssl genpkey -algorithm ed25519 -out "$2")
    pubkey "$2"
    ;;
  pubkey)
    [ $# -eq 2 ] || usage
    pubkey "$2"
    ;;
  sign)
    [ $# -eq 3 ] || usage
    tmp=$(mktemp)
    trap 'rm -f "$tmp"' EXIT
    openssl pkeyutl -sign -rawin -inkey "$2" -in "$3" -out "$tmp"
    base64 -w0 "$tmp" > "$3.sig"
    echo >> "$3.sig"
    echo "wrote $3.sig"
    ;;
  *)
    usage
    ;;
esac
