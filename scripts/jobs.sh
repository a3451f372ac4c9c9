# Sourced by run, test and fuzz: jobs := $JOBS, the number of parallel build jobs (scripts/test
# also runs that many tests at once), by default one per processor.
jobs="${JOBS:-$(nproc)}"
if ! [[ "$jobs" =~ ^[1-9][0-9]*$ ]]; then
  echo "${0##*/}: JOBS must be a positive whole number, not '$jobs'" >&2
  exit 2
fi
