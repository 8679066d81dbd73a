// Any-maps: whichever of PBM, PGM, PPM a file holds, as rows of xel.
// Gray and bit values lie in b; a bit map reads as 0 (black) and
// pnm_pbmmaxval (white), and pnm_pbmmaxval is its maxval.
#pragma once

#include "maplib/pm.h"

extern xelval pnm_pbmmaxval;

void pnm_init(int* argc, char* argv[]);

void pnm_readpnminit(FILE* in, int* cols, int* rows, xelval* maxval, int* format);
void pnm_readpnmrow(FILE* in, xel* row, int cols, xelval maxval, int format);
xel** pnm_readpnm(FILE* in, int* cols, int* rows, xelval* maxval, int* format);

// format may be a format or a class code. Written as a bit map, b 0 is
// black and anything else white.
void pnm_writepnminit(FILE* out, int cols, int rows, xelval maxval, int format, int forceplain);
void pnm_writepnmrow(FILE* out, const xel* row, int cols, xelval maxval, int format,
                     int forceplain);
void pnm_writepnm(FILE* out, xel** xels, int cols, int rows, xelval maxval, int format,
                  int forceplain);

// Rewrite elements in place to a class at least as large and a new maxval.
// Asking for a smaller class ends the run with a message.
void pnm_promoteformatrow(xel* row, int cols, xelval maxval, int format, xelval newmaxval,
                          int newformat);
void pnm_promoteformat(xel** xels, int cols, int rows, xelval maxval, int format,
                       xelval newmaxval, int newformat);

xel pnm_whitexel(xelval maxval, int format);
xel pnm_blackxel(xelval maxval, int format);
