#pragma once

#include <functional>
#include <optional>

#include "text/gbk_text.h"

// Gives chain `chain`'s next URL, or nothing when that chain is done. Called just before the
// request starts, so that it may read what the URL is built from at that moment.
using NextChainUrl = std::function<std::optional<GbkText>(int chain)>;
// Receives the body of the request that `chain` made last, as WebRequest(url) would return it.
using TakeChainBody = std::function<void(int chain, ByteBlock body)>;

// Runs `chains` chains of plain GET requests at once on the calling thread, through one curl
// multi handle: every chain's first request starts together, and a chain's next request starts
// as soon as its previous one has completed. A host's name is looked up once (the other chains'
// requests to it start when the first has connected), and connections are reused across chains.
// Returns when every chain is done. Each request gets the limits and the RequestDeadline in
// force on this thread, so no chain waits longer than its requests' deadlines.
//
// One thread serving hundreds of requests this way costs far less than a thread per chain.
void RunRequestChains(int chains, const NextChainUrl& nextUrl, const TakeChainBody& takeBody);
