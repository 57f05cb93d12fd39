#!/bin/sh
# Stands in for an edition program whose launch lost one maker: answers --list-screens as the program
# $LISTED_BY does, for the classes named on stdin, but never with the class $LEFT_OUT.
[ "$1" = "--list-screens" ] || exit 2
"$LISTED_BY" --list-screens | grep -vx "$LEFT_OUT"
