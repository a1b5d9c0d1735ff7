// Column placement where no cursor can be moved (a file, a pipe, a terminal
// without known escapes): forward by blanks; back by starting the line
// over, as a teletype would.
#ifndef TIDEWELL_DOS_COLUMN_TEXT_H_
#define TIDEWELL_DOS_COLUMN_TEXT_H_

#include <string>

namespace tidewell {

/// The bytes that take the cursor from column `from` to column `to`.
inline std::string ColumnMoveAsText(int from, int to) {
  if (to > from) return std::string(static_cast<size_t>(to - from), ' ');
  if (to == from) return {};
  std::string restart(static_cast<size_t>(to), ' ');
  restart[0] = '\r';
  return restart;
}

}  // namespace tidewell

#endif  // TIDEWELL_DOS_COLUMN_TEXT_H_
