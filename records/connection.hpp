// The steps of a unit's connection that the run's own files share, private to the record layer:
// connect.cpp connects a unit to a file the open rule opened, or to a console stream, and
// refuses a file that is no regular file; close.cpp disconnects. Nothing above records/ includes
// this header.
#pragma once

#include <string_view>

#include "records/bytes/file.hpp"
#include "records/units.hpp"

namespace records {

struct Failure;

/// Connects unit `number` to the console stream `handle`; never fails (what the system does not tell stays unknown).
void connect_console(int number, int handle, Access access, bool every_line);
/// Connects unit `number` to the named file its `file` just opened; ends the run on a refused file (records.hpp open).
/// `first_name`: `name` is the one the run first opened the file by (the kept handle's), so it is not hashed again.
void connect_file(int number, Access access, std::string_view name, const char* operation, bool first_name = false);
/// Opens `path` by the open rule; false with errno when every open fails, or with `refusal` (errno 0) for a special file.
bool open_by_rule(File& file, const char* path, Access& access, int& other_error, const char*& refusal);
/// Ends the run, as a refused open, when unit `number`'s named file about to be written first is no regular file.
void refuse_special_file(int number);
/// Flushes, cuts and disconnects unit `number`, disconnected all the same; false with `failure` filled when that fails.
bool disconnect(int number, Failure& failure);

}  // namespace records
