#pragma once

// What a call did on the server, as far as this terminal can tell from its reply. The transport
// decides it once, as it reads the reply, and every caller that must know whether to try again,
// read first or forget a call switches on it.
enum class CallOutcome {
    done, // the server answered that it did it
    refused, // the server answered and changed nothing (400, 401, 403, 404, 422 and the like)
    unknown, // it may have acted: no answer, a lost connection, a time-out, 409 (the same request
             // still being handled), a 5xx, or an answer that could not be read
};
