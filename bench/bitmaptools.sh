#!/usr/bin/env bash
# dotenlarge (scale 4) and despeckle beside the copy through cat and the
# independent programs that enlarge or clean bit maps. Both tools keep a
# window of three rows, so the tall map from a pipe must not raise the peak.
source "$(dirname "$0")/common.sh"
need_pkg gm graphicsmagick || true
need_pkg /usr/bin/convert imagemagick || true
bench_setup

measure "cat | cat (pipe copy, 4000x3000 pbm)" "$OUT/big.pbm" cat; cat_s=$LAST_SECONDS
measure "dotenlarge 4 (4000x3000)" "$OUT/big.pbm" "$BIN/dotenlarge" 4; e_s=$LAST_SECONDS
echo "dotenlarge 4 / cat: $(ratio "$e_s" "$cat_s")"
measure "dotenlarge 4 (2000x40000, from a pipe)" "$OUT/tall.pbm" "$BIN/dotenlarge" 4
measure "dotenlarge 2 (4000x3000)" "$OUT/big.pbm" "$BIN/dotenlarge" 2
if command -v gm >/dev/null; then
    measure "gm convert -sample 400% (replication only)" "$OUT/big.pbm" gm convert pbm:- -sample 400% pbm:-
fi
# ImageMagick's default resource policy refuses the 16000x12000 result.

measure "despeckle (4000x3000)" "$OUT/big.pbm" "$BIN/despeckle"; d_s=$LAST_SECONDS
echo "despeckle / cat: $(ratio "$d_s" "$cat_s")"
measure "despeckle -3 (2000x40000, from a pipe)" "$OUT/tall.pbm" "$BIN/despeckle" -3
if command -v gm >/dev/null; then
    measure "gm convert -despeckle" "$OUT/big.pbm" gm convert pbm:- -despeckle pbm:-
    measure "gm convert -median 1" "$OUT/big.pbm" gm convert pbm:- -median 1 pbm:-
fi
if [ -x /usr/bin/convert ]; then
    measure "convert -despeckle" "$OUT/big.pbm" /usr/bin/convert pbm:- -despeckle pbm:-
fi
