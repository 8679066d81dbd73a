// The whole-image readers: pbm_readpbm, pgm_readpgm, ppm_readppm, pnm_readpnm.
#define MAP_READERS_BASE 4
#define MAP_READERS_NAME "mapimages"
#include "mapreaders.inc"
