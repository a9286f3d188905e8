#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string_view>

#include "text/gbk_text.h"

// Gives chain `chain`'s next URL, or nothing when that chain is done. Called just before the
// request starts, so that it may read what the URL is built from at that moment.
using NextChainUrl = std::function<std::optional<GbkText>(int chain)>;
// Receives the body of the request that `chain` made last, as WebRequest(url) would return it;
// LastRequestFailure() on this thread says why it brought no page.
using TakeChainBody = std::function<void(int chain, ByteBlock body)>;

// Runs `chains` chains of plain GET requests on the calling thread, through one curl multi
// handle: a chain's next request starts as soon as its previous one has completed, and many
// chains run at once, within these bounds:
// - at most WebLimits::maxHostConnections requests to one host (and port) at once; the others
//   for that host wait their turn, and connections are reused across chains. A request's own
//   deadline starts when it really starts, not while it waits for its turn;
// - a host's name is looked up once: the first request to a host goes alone, the others for it
//   start when it has connected (the address is then cached) or has ended;
// - so the bodies in memory at once are those of the requests in flight, a few per host, however
//   many chains there are (a chain waiting for its turn holds only its next URL);
// - everything ends within `within`: a request still running then is cut short, one not yet
//   started fails without going out, so a chain's remaining requests fail at once.
// Each request gets the limits and the RequestDeadline in force on this thread (never past the
// end of `within`). Returns when every chain is done.
//
// One thread serving hundreds of requests this way costs far less than a thread per chain.
void RunRequestChains(int chains, const NextChainUrl& nextUrl, const TakeChainBody& takeBody,
                      std::chrono::milliseconds within = std::chrono::milliseconds::max());

// A plain GET, as WebRequest(url) with every default, that counts against the per-host limit
// of the runs of chains going on meanwhile (a user's lookup beside a refresh cycle), so that a
// host never sees more connections from the process than the limit. A run that talks to the
// url's host carries it out, ahead of the chains waiting for that host; otherwise it goes out on
// this thread, and runs leave it its turn while it runs. The RequestDeadline in force here
// bounds the wait for a turn and the request together. LastRequestFailure() on this thread says
// why it brought no page.
[[nodiscard]] ByteBlock WebRequestInTurn(std::string_view url);
