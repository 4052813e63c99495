#pragma once

#include <boost/asio/awaitable.hpp>
#include <functional>

#include "platform/http/request.hpp"
#include "platform/http/response.hpp"

namespace Platform::Http {

/// An endpoint or the rest of a pipeline: answers one request; may suspend.
using Handler = std::function<boost::asio::awaitable<Response>(Request&)>;

/// A pipeline stage: does its part and calls `next` (at most once) for the rest of the pipeline.
using Middleware = std::function<boost::asio::awaitable<Response>(Request&, const Handler& next)>;

}  // namespace Platform::Http
