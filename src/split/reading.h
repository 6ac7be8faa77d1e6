// The reading interface trc and the benchmark use: open a recording, scan
// whole records with their damage, split with a chosen output policy and
// observer, the output names and the error log's place. The rest of src/ is
// private to the core.
#ifndef TRLOG_SPLIT_READING_H
#define TRLOG_SPLIT_READING_H

#include "base/calendar.h"
#include "files/error_log.h"
#include "files/path_derivation.h"
#include "format/header_line.h"
#include "format/record_format.h"
#include "platform/platform.h"
#include "split/output_files.h"
#include "split/output_writers.h"
#include "split/record_layout.h"
#include "split/record_scanner.h"
#include "split/record_sink.h"
#include "split/source_reader.h"
#include "split/split_entry.h"

#endif
