#!/usr/bin/env bash
# Draws the program's own simple icons with ImageMagick and writes them under resources/.
# Run again after changing a drawing; the outputs are committed.
set -euo pipefail
cd "$(dirname "$0")/.."
out=resources
title=$out/icon/title
sys=$out/icon/sysButton
mkdir -p "$title" "$sys"

# Title-bar buttons, 28 x 20: a white glyph on transparent, hover lighter, pressed darker.
sysbutton() { # name background glyph-draw
    local name=$1 draw=$2
    convert -size 28x20 xc:none -stroke white -strokewidth 2 -fill none -draw "$draw" "PNG32:$sys/$name.png"
    convert -size 28x20 xc:'rgba(255,255,255,0.35)' -stroke white -strokewidth 2 -fill none -draw "$draw" \
        "PNG32:$sys/${name}_hover.png"
    convert -size 28x20 xc:"$3" -stroke white -strokewidth 2 -fill none -draw "$draw" "PNG32:$sys/${name}_pressed.png"
}
sysbutton min "line 9,13 19,13" 'rgba(0,60,120,0.6)'
sysbutton close "line 9,5 19,15 line 19,5 9,15" 'rgba(200,30,30,0.9)'

# Tool bar tiles, 32 x 32 icons in .ico files: a coloured disc with a white sign.
tile() { # name colour draw
    convert -size 32x32 xc:none -fill "$2" -stroke white -strokewidth 2 -draw "circle 16,16 16,2" \
        -stroke none -fill white -draw "$3" "$title/$1.ico"
}
tile explain '#2e8b57' "rectangle 10,8 22,10 rectangle 10,14 22,16 rectangle 10,20 18,22"
tile zixun '#1e90ff' "roundrectangle 8,9 24,20 3,3 polygon 12,20 16,20 11,25"
tile daili '#ff8c00' "circle 12,13 12,9 circle 20,13 20,9 rectangle 8,19 24,23"
tile set '#708090' "circle 16,16 16,9 polygon 15,5 17,5 17,27 15,27 polygon 5,15 27,15 27,17 5,17"
tile jiang '#dc143c' "polygon 16,6 19,13 26,13 20,18 22,25 16,21 10,25 12,18 6,13 13,13"
tile about '#4169e1' "rectangle 14,14 18,24 circle 16,9 16,7"

# Feedback dialog mood tiles, 96 x 96 faces.
face() { # name mouth-draw
    convert -size 96x96 xc:none -fill '#ffc125' -stroke '#b8860b' -strokewidth 3 -draw "circle 48,48 48,6" \
        -fill '#5a3d00' -stroke none -draw "circle 34,38 34,32 circle 62,38 62,32" \
        -fill none -stroke '#5a3d00' -strokewidth 4 -draw "$2" "PNG32:$sys/$1.png"
}
face Laugh "arc 28,46 68,74 10,170"
face Sad "arc 28,62 68,86 190,350"

# Chat icon beside the contact number, 22 x 22 GIF: a speech bubble.
convert -size 22x22 xc:none -fill '#1e90ff' -stroke white -strokewidth 1 \
    -draw "roundrectangle 1,2 20,15 4,4 polygon 5,15 10,15 4,20" \
    -fill white -stroke none -draw "circle 6,9 6,7.5 circle 11,9 11,7.5 circle 16,9 16,7.5" "$out/qq.gif"
