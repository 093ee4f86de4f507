#pragma once

namespace velk {

// What was wrong with an answer the server did send, so each road can say
// it rather than that there was no connection.
enum class AnswerFault {
    unreadable,      // none of the others (a content encoding that fails, a broken HTTP/2 stream)
    cutShort,        // fewer bytes than the answer announced
    notHTTP,         // the bytes that came back were not an HTTP answer
    tooManyHeaders,  // more header lines, or header bytes, than any real answer has
    headerTooLong,   // one header line past the network library's bound
    noAnswer,        // the server closed the connection without answering
};

}  // namespace velk
