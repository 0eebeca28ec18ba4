# cmake -DSOURCE=<manual.html> -DOUT=<out.html> -DIMAGES_FROM=<dir> -DIMAGES_TO=<dir> -P ...
# Copies the manual, pointing its "../screenshots/" pictures at manual-images/ beside it,
# and copies the pictures there.
file(READ ${SOURCE} text)
string(REPLACE "../screenshots/" "manual-images/" text "${text}")
file(WRITE ${OUT} "${text}")
file(GLOB images ${IMAGES_FROM}/*.png)
file(MAKE_DIRECTORY ${IMAGES_TO})
file(COPY ${images} DESTINATION ${IMAGES_TO})
