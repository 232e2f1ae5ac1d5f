// Reads one HTTP/1.x response from the bytes of a connection as they arrive:
// status line, headers, and a body framed by Content-Length, chunked
// transfer coding, or the end of the connection. Pure: no sockets here.
#pragma once

#include <QByteArray>
#include <QList>

namespace desk::http {

struct Response {
  int status = 0;
  QByteArray body;
  QList<QByteArray> setCookies;  // the value of each Set-Cookie header
  bool keepAlive = false;        // the connection may carry the next request
};

class ResponseParser {
 public:
  enum class State { NeedMore, Complete, Failed };

  // Limits that keep a hostile or broken server from taking all memory.
  static constexpr qsizetype kMaxHeaderBytes = 64 * 1024;
  static constexpr qsizetype kMaxBodyBytes = 16 * 1024 * 1024;

  // Takes the next bytes of the connection.
  State feed(const QByteArray& bytes);
  // The peer closed the connection: completes a body that runs to the close.
  State finish();

  State state() const { return state_; }
  const Response& response() const { return response_; }
  // Whether any byte of a response has arrived at all.
  bool anyBytes() const { return anyBytes_; }
  // Bytes that came after the complete response (we never pipeline, so the
  // connection is not fit for another request).
  bool hasTrailingBytes() const { return !buffer_.isEmpty(); }

 private:
  enum class Phase { StatusLine, Headers, FixedBody, ChunkSize, ChunkData, ChunkEnd, Trailers, UntilClose, Done };

  bool takeLine(QByteArray& line);
  bool parseStatusLine(const QByteArray& line);
  bool parseHeader(const QByteArray& line);
  bool startBody();
  // Moves the body bytes still due that have arrived; true once all are in.
  bool takeBody();
  State fail();

  Phase phase_ = Phase::StatusLine;
  State state_ = State::NeedMore;
  Response response_;
  QByteArray buffer_;
  qsizetype headerBytes_ = 0;
  qsizetype remaining_ = 0;
  int minorVersion_ = 1;
  bool anyBytes_ = false;
  bool connectionClose_ = false;
  bool connectionKeepAlive_ = false;
  bool chunked_ = false;
  bool haveLength_ = false;
  qint64 contentLength_ = 0;
};

}  // namespace desk::http
