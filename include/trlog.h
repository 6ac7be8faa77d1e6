/*
 * trlog: records terminal data into framed recording files and splits
 * recordings back into per-tag files, per-tag-and-direction byte streams or
 * one descrambled copy.
 *
 * The five functions below are the whole interface. On Windows the library
 * is a DLL (32-bit, and a 64-bit build of the same) with ANSI (system code
 * page) strings and the standard calling convention; natively it is a
 * shared object with the same entry points. Call the library from one
 * thread at a time.
 */
#ifndef TRLOG_H
#define TRLOG_H

#if defined(_WIN32)
#define TRLOG_CALL __stdcall
#else
#define TRLOG_CALL
#endif

#ifdef __cplusplus
extern "C" {
#endif

/*
 * Starts recording: stores the recording directory (NULL: C:\TRLogPC on
 * Windows, $HOME/TRLogPC natively), the version text written into the
 * header line (NULL: "unknow") and the scrambling flag (1 scrambles every
 * record), then opens the next free part of the current recording number's
 * ring of four files GRnnnppp.trc and writes its header line. A recording
 * file still open is closed first. The second parameter is ignored.
 * Returns 0 when a recording file was opened, 1 when none was.
 */
int TRLOG_CALL TrSetMonitor(const char* directory, int reserved,
                            const char* version, int scrambling_flag);

/*
 * Closes the recording file, if one is open, and keeps the recording
 * number, so the next TrSetMonitor opens the next part of the same ring.
 * The parameter is ignored. Returns 0.
 */
int TRLOG_CALL TrInitMonitor(int reserved);

/*
 * Closes the recording file, if one is open, and forgets the recording
 * number, so the next TrSetMonitor searches for a free one. The parameter
 * is ignored. Returns 0.
 */
int TRLOG_CALL TrEndMonitor(int reserved);

/*
 * Appends one record (tag, direction, length bytes of data) to the open
 * recording file. The caller's bytes are never changed. Returns the number
 * of bytes the record takes in the file, whether or not a file is open.
 * More than 99,999 bytes are written as consecutive records of at most
 * 99,999 bytes (same tag, direction and time), and the result is the sum
 * of their sizes. A negative length writes nothing (a record with one
 * could not be read back, nor the records after it); the result is still
 * the size the record would take: its head's length, plus length, plus 2.
 * Records split correctly only with a tag of at most 3 bytes holding
 * neither 'S' nor 'R' and a direction of "S" or "R".
 */
int TRLOG_CALL TrRecordData(const char* tag, const char* direction,
                            const void* data, int length);

/*
 * Splits the recording file at source_path: split_mode 0 writes one file
 * of records per tag, 1 one raw data stream per tag and direction, 2 one
 * descrambled copy, into a directory named after the recording beside it.
 * A source_path without a directory separator names a file of the default
 * recording directory (see TrSetMonitor), not of the current directory.
 * Problems are logged to LogonError.txt in the recording's directory.
 * On Windows source_path is upper-cased in place when the result is 1;
 * natively it is left unchanged, since POSIX file names tell case apart.
 * Returns 1 when the recording was opened and split, 0 when it is missing,
 * cannot be opened or has no complete header line.
 */
int TRLOG_CALL TrSplitFile(char* source_path, int split_mode);

#ifdef __cplusplus
}
#endif

#endif /* TRLOG_H */
