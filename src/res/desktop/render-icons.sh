#!/bin/sh
# Renders the application icon's PNG sizes from the SVG (ImageMagick). Run after changing the
# SVG and commit the PNGs with it; the build installs them as they are.
set -eu
cd "$(dirname "$0")/icons"
for size in 16 24 32 48 64 128 256; do
    convert -background none -density 384 org.quorvel.Quorvel.svg -resize "${size}x${size}" -strip \
        -define png:exclude-chunks=date,time "png32:org.quorvel.Quorvel-${size}.png"
done
