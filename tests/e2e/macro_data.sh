# Macro files for the end-to-end and kernel tests, in the *.dat record format. Source it.

# macro_record NAME: a user macro named NAME (ASCII) with four events: A down 30 ms, A up 30 ms,
# left button down 20 ms, left button up 20 ms.
macro_record() {
  local name=$1 i fields=()
  for ((i = 0; i < 40; i++)); do fields+=(000); done
  for ((i = 0; i < ${#name}; i++)); do fields[$((2 * i))]=$(printf '%03d' "'${name:i:1}"); done
  fields+=(000 001 000 004)
  fields+=(065 001 030 000 065 002 030 000 240 001 020 000 240 002 020 000)
  for ((i = 4; i < 255; i++)); do fields+=(000 000 000 000); done
  local IFS=
  echo "${fields[*]}"
}

# three_macros: a user macro file of three such macros, "One", "Two" and "Three" (user macro 2,
# function code 43, is "Three").
three_macros() {
  echo "[Macros]"
  echo "macroNum=3"
  echo "0=$(macro_record One)"
  echo "1=$(macro_record Two)"
  echo "2=$(macro_record Three)"
}
