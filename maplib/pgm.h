// Gray maps (PGM). The gray readers also take bit maps (black 0, white maxval 1).
#pragma once

#include "maplib/pbm.h"

void pgm_init(int* argc, char* argv[]);

void pgm_readpgminit(FILE* in, int* cols, int* rows, gray* maxval, int* format);
void pgm_readpgmrow(FILE* in, gray* row, int cols, gray maxval, int format);
gray** pgm_readpgm(FILE* in, int* cols, int* rows, gray* maxval);

void pgm_writepgminit(FILE* out, int cols, int rows, gray maxval, int forceplain);
void pgm_writepgmrow(FILE* out, const gray* row, int cols, gray maxval, int forceplain);
void pgm_writepgm(FILE* out, gray** grays, int cols, int rows, gray maxval, int forceplain);
