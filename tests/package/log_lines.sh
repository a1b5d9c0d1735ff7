# The log's lines as the package checks look for them, taken from
# tidewell_log_lines, which prints those of tests/expected_log.h: a change of
# a line's form is made there, and nowhere here. Sourced by the checks after
# they set log_lines to that program (CMake passes its path).

# TEXT on standard input as a grep pattern (a basic regular expression) that
# matches it alone.
bre() { sed 's/[.[*^$\\]/\\&/g'; }

# The deletion line of the mail file $1 up to its date, as a pattern.
killed_line_start_pattern() { "$log_lines" -n killed-start "$1" | bre; }

# The summary line of a run that deleted $1 of $2 mail files, without its
# line end, as a pattern.
total_line_pattern() { "$log_lines" -n total "$1" "$2" | bre; }

# The line of the mail file $1 that a run left because $2, of any date and
# age, as a pattern.
left_line_pattern() {
  "$log_lines" -n left "$1" @D@ 12345 "$2" | bre | sed 's/@D@.*12345/.*/'
}

# The line of a run that its cap held back, up to the end of $1 (what
# standard error said, or its start), as a pattern.
held_line_pattern() { "$log_lines" -n held "$1" | bre; }

# What a block's header line starts with, before its clock.
header_line_start=$("$log_lines" -n header '')

# The separator line with its CR LF, in code page 437, as od -tx1 shows it.
separator_line_hex=$("$log_lines" separator | od -An -tx1 | tr -d ' \n')
