// The functions of libpq that the server's index calls, found at run time
// in "libpq.so.5" the first time an index on a server is opened: trc
// starts without libpq and the libraries it needs, and only trc index and
// trc search on a server load them.
#ifndef TRC_INDEX_LIBPQ_FUNCTIONS_H
#define TRC_INDEX_LIBPQ_FUNCTIONS_H

#include <libpq-fe.h>

#include <string>

// Each function of libpq that trc uses, by name.
#define TRC_LIBPQ_FUNCTIONS(X)                                            \
  X(PQcancel) X(PQclear) X(PQconnectdbParams) X(PQconninfoFree)           \
  X(PQconsumeInput)                                                       \
  X(PQconninfoParse) X(PQerrorMessage) X(PQexec) X(PQexecParams)          \
  X(PQfinish) X(PQfreeCancel) X(PQfreemem) X(PQgetCancel) X(PQgetResult)  \
  X(PQgetisnull) X(PQgetlength) X(PQgetvalue) X(PQntuples)                \
  X(PQputCopyData) X(PQputCopyEnd) X(PQresultErrorField)                  \
  X(PQresultErrorMessage) X(PQresultStatus) X(PQsendQueryParams)          \
  X(PQsetNoticeProcessor) X(PQsetSingleRowMode) X(PQstatus)

namespace trc {

// The name the loader is asked for: libpq's interface version 5.
constexpr char kLibpqName[] = "libpq.so.5";

// The functions, each typed as <libpq-fe.h> declares it.
struct LibpqFunctions {
#define TRC_LIBPQ_MEMBER(name) decltype(&::name) name = nullptr;
  TRC_LIBPQ_FUNCTIONS(TRC_LIBPQ_MEMBER)
#undef TRC_LIBPQ_MEMBER
};

// Loads libpq on the first call (once, whichever thread calls) and gives
// its functions; null, with a reason naming libpq and the loader's in
// *error, when it cannot be loaded or lacks one of them.
const LibpqFunctions* LoadLibpq(std::string* error);

// The functions LoadLibpq gave; only for code that runs after it did.
const LibpqFunctions& Libpq();

}  // namespace trc

#endif  // TRC_INDEX_LIBPQ_FUNCTIONS_H
