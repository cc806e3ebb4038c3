# Sourced by the scripts that compare two builds' outputs: `mask FILE` prints the file with what differs from run
# to run masked (times, dates, durations, and the folders "$work/a/" and "$work/b/" the builds may work in).
mask() {
  sed -E -e "s#${work:?}/[ab]/#WORK/#g" -e 's/[0-9]{1,2}:[0-9]{2}:[0-9]{2}/TT:TT:TT/g' \
    -e 's/[0-9]{2}_[0-9]{2}_[0-9]{2}at[0-9]{2}_[0-9]{2}_[0-9]{2}/DD_MM_YYatTT_TT_TT/g' \
    -e 's#[0-9]{2}/[0-9]{2}/[0-9]{2,4}#DD/MM/YY#g' -e 's/[0-9]+h [0-9]+m /Hh Mm /g' \
    -e 's/[0-9.]+ ?(ms|s|sec|secs|seconds)\b/N s/g' \
    -e 's/(Mon|Tue|Wed|Thu|Fri|Sat|Sun) (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) +[0-9]+/DATE/g' \
    -e 's/(19|20)[0-9]{2}/YYYY/g' "$1"
}
