#!/bin/sh
# Makes the tree of links the Windows door's tests read: link_tree.sh FOLDER. Wine shows a
# symbolic link of the host as a reparse point, and makes none itself.
set -eu
rm -rf "$1"
mkdir -p "$1/elsewhere" "$1/tree/a" "$1/tree/b"
printf 'outside\thttp://outside/\r\n' >"$1/elsewhere/Item.dat"
printf 'linked\thttp://linked/\r\n' >"$1/page.dat"
printf 'a\thttp://a/\r\n' >"$1/tree/a/Item.dat"
ln -s ../../page.dat "$1/tree/b/Item.dat"
ln -s ../elsewhere "$1/tree/c"
