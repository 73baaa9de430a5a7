// The request loop of the reader process: answers the Jet driver's requests
// (wire.h) about one Access file until the driver closes the connection.
#pragma once

#include <string>

namespace orvane::engine::jet {

// Serves requests on the connected socket `fd`; returns when it closes.
void serve(int fd);

// serve() in a process readied for the reader: it dies with the program
// that started it and leaves no core file behind when a hostile file brings
// the library down. What the reader program runs, and what a program that
// links the reader in hands to ReaderClient::useLinkedReader.
void serveInThisProcess(int fd);

// Answers one request (a whole message body) with a whole answer body. Kept
// apart from the socket for the fuzz target.
class ReaderSession;
std::string answer(ReaderSession& session, const std::string& request);

} // namespace orvane::engine::jet
