// Bit maps (PBM): 0 is white, 1 is black, one byte per sample in memory.
#pragma once

#include "maplib/pm.h"

void pbm_init(int* argc, char* argv[]);

// Bit-map readers take only PBM input.
void pbm_readpbminit(FILE* in, int* cols, int* rows, int* format);
void pbm_readpbmrow(FILE* in, bit* row, int cols, int format);
bit** pbm_readpbm(FILE* in, int* cols, int* rows);

// forceplain 0 writes the raw variant, 1 the plain one.
void pbm_writepbminit(FILE* out, int cols, int rows, int forceplain);
void pbm_writepbmrow(FILE* out, const bit* row, int cols, int forceplain);
void pbm_writepbm(FILE* out, bit** bits, int cols, int rows, int forceplain);
