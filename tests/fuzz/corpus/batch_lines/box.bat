echo Building box
"/opt/q3map2/q3map2" -fs_basepath "/home/q3" -fs_game "baseq3" -meta -connect 127.0.0.1:27960 "/home/q3/baseq3/maps/box.map"
copy "/home/q3/baseq3/maps/box.bsp" "/home/q3/baseq3/maps/box-backup.bsp"
Pause
"/opt/q3map2/q3map2" -fs_basepath "/home/q3" -fs_game "baseq3" -vis -saveprt -connect 127.0.0.1:27960 "/home/q3/baseq3/maps/box.map"
"/opt/q3map2/q3map2" -fs_basepath "/home/q3" -fs_game "baseq3" -light -fast -bounce 2 -connect 127.0.0.1:27960 "/home/q3/baseq3/maps/box.map"
del /home/q3/baseq3/maps/*.srf
"/opt/bspc/bspc" -bsp2aas "/home/q3/baseq3/maps/box.bsp" -forcesidesvisible
"/home/q3/quake3" +set fs_basepath "/home/q3" +set sv_pure 0 +set fs_game baseq3 +devmap "box"
