#!/bin/sh
# The same telnet door as vpoker.socket with vpoker@.service, in one line and without systemd:
# socat listens on port 2323 and runs one door per connection, in the data directory, as the
# user who runs this line (the door's user).
cd /var/lib/vpoker && exec socat TCP-LISTEN:2323,reuseaddr,fork EXEC:"/usr/games/vpoker door.cfg --stdio --telnet --log=vpoker.log"
