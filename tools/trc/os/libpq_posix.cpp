// The functions of libpq that the PostgreSQL index calls, loaded from the
// library when the index first uses one: a trc that never reaches a server
// starts without loading libpq and the two dozen libraries it brings.
#include <dlfcn.h>
#include <libpq-fe.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr const char* kLibrary = "libpq.so.5";

void* Library() {
  static void* const library = dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
  return library;
}

void* Symbol(const char* name) {
  void* library = Library();
  return library != nullptr ? dlsym(library, name) : nullptr;
}

}  // namespace

// Each forwards to the library's own; without it, fallback is returned (a
// connection is never made then, so only PQconninfoParse's matters).
#define TRC_LIBPQ(result, name, params, args, fallback)                       \
  extern "C" result name params {                                            \
    static const auto real = reinterpret_cast<decltype(&name)>(Symbol(#name)); \
    if (real == nullptr) return fallback;                                    \
    return real args;                                                        \
  }

TRC_LIBPQ(char*, PQgetvalue, (const PGresult* res, int tup, int field),
          (res, tup, field), nullptr)
TRC_LIBPQ(ConnStatusType, PQstatus, (const PGconn* conn), (conn), CONNECTION_BAD)
TRC_LIBPQ(PGresult*, PQgetResult, (PGconn* conn), (conn), nullptr)
TRC_LIBPQ(void, PQfinish, (PGconn* conn), (conn), (void)0)
TRC_LIBPQ(PGresult*, PQexec, (PGconn* conn, const char* query), (conn, query),
          nullptr)
TRC_LIBPQ(char*, PQerrorMessage, (const PGconn* conn), (conn),
          const_cast<char*>(""))
TRC_LIBPQ(void, PQclear, (PGresult* res), (res), (void)0)
TRC_LIBPQ(int, PQsetSingleRowMode, (PGconn* conn), (conn), 0)
TRC_LIBPQ(PQnoticeProcessor, PQsetNoticeProcessor,
          (PGconn* conn, PQnoticeProcessor proc, void* arg), (conn, proc, arg),
          nullptr)
TRC_LIBPQ(int, PQsendQueryParams,
          (PGconn* conn, const char* command, int count, const Oid* types,
           const char* const* values, const int* lengths, const int* formats,
           int result_format),
          (conn, command, count, types, values, lengths, formats,
           result_format),
          0)
TRC_LIBPQ(ExecStatusType, PQresultStatus, (const PGresult* res), (res),
          PGRES_FATAL_ERROR)
TRC_LIBPQ(char*, PQresultErrorMessage, (const PGresult* res), (res),
          const_cast<char*>(""))
TRC_LIBPQ(char*, PQresultErrorField, (const PGresult* res, int code),
          (res, code), nullptr)
TRC_LIBPQ(int, PQputCopyEnd, (PGconn* conn, const char* message),
          (conn, message), -1)
TRC_LIBPQ(int, PQputCopyData, (PGconn* conn, const char* buffer, int count),
          (conn, buffer, count), -1)
TRC_LIBPQ(int, PQntuples, (const PGresult* res), (res), 0)
TRC_LIBPQ(int, PQgetlength, (const PGresult* res, int tup, int field),
          (res, tup, field), 0)
TRC_LIBPQ(int, PQgetisnull, (const PGresult* res, int tup, int field),
          (res, tup, field), 1)
TRC_LIBPQ(PGcancel*, PQgetCancel, (PGconn* conn), (conn), nullptr)
TRC_LIBPQ(void, PQfreeCancel, (PGcancel* cancel), (cancel), (void)0)
TRC_LIBPQ(PGresult*, PQexecParams,
          (PGconn* conn, const char* command, int count, const Oid* types,
           const char* const* values, const int* lengths, const int* formats,
           int result_format),
          (conn, command, count, types, values, lengths, formats,
           result_format),
          nullptr)
TRC_LIBPQ(void, PQconninfoFree, (PQconninfoOption* options), (options), (void)0)
TRC_LIBPQ(PGconn*, PQconnectdbParams,
          (const char* const* keywords, const char* const* values, int expand),
          (keywords, values, expand), nullptr)
TRC_LIBPQ(int, PQcancel, (PGcancel* cancel, char* buffer, int size),
          (cancel, buffer, size), 0)

#undef TRC_LIBPQ

// Without the library, the connection string is refused with the reason,
// in memory PQfreemem gives back.
extern "C" PQconninfoOption* PQconninfoParse(const char* conninfo,
                                             char** errmsg) {
  static const auto real =
      reinterpret_cast<decltype(&PQconninfoParse)>(Symbol("PQconninfoParse"));
  if (real != nullptr) return real(conninfo, errmsg);
  if (errmsg != nullptr) {
    const char* reason = dlerror();
    const std::string text = std::string(kLibrary) + " cannot be loaded" +
                             (reason != nullptr ? std::string(": ") + reason
                                                : std::string());
    *errmsg = static_cast<char*>(std::malloc(text.size() + 1));
    if (*errmsg != nullptr) std::memcpy(*errmsg, text.c_str(), text.size() + 1);
  }
  return nullptr;
}

extern "C" void PQfreemem(void* memory) {
  static const auto real =
      reinterpret_cast<decltype(&PQfreemem)>(Symbol("PQfreemem"));
  if (real != nullptr) {
    real(memory);
  } else {
    std::free(memory);
  }
}
