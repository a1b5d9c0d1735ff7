# The log's lines as the package checks look for them, the shell's side of
# tests/expected_log.h: a change of a line's form is made there and here.
# Sourced by the checks.

# The deletion line of the mail file $1 up to the blank after its name.
killed_line_start() { printf '%s' "- Killed : $1 "; }

# The summary line of a run that deleted $1 of $2 mail files, without its
# line end.
total_line() { printf '+ Total %s/%s deleted this run' "$1" "$2"; }

# The line of the mail file $1 that a run left, up to the blank after its
# name.
left_line_start() { printf '%s' "- Left : $1 "; }

# What the line of a run that its cap held back starts with.
held_line_start='+ Held : '

# What a block's header line starts with.
header_line_start='* TideWell Runtime '

# The separator line with its CR LF, in code page 437, as od -tx1 shows it.
separator_line_hex=c45bfe5dc4c4c4c4c4c4c40d0a
