// The row readers: pnm_readpnminit/pnm_readpnmrow and the bit, gray and
// color map ones.
#define MAP_READERS_BASE 0
#define MAP_READERS_NAME "maprows"
#include "mapreaders.inc"
