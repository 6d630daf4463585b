# Sourced by the scripts that build and run things (tests/check,
# tests/cross-check, fuzz/run, bench/run): sets `jobs`, the number of
# parallel build and test jobs. JOBS sets it; without it, one per core but
# at most 8, as the machines are shared.
if [ -n "${JOBS-}" ]; then
  jobs=$JOBS
else
  jobs=$(nproc)
  [ "$jobs" -le 8 ] || jobs=8
fi
