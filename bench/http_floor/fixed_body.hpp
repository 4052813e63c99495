#pragma once

#include <string_view>

// The fixed response both servers answer: 200 bytes of JSON.
inline constexpr std::string_view kFixedBody =
    R"({"success":true,"data":{"id":"0190d6c4-8c5e-7000-8000-000000000000","name":"floor","version":1,)"
    R"("payload":{"text":"a fixed response of exactly two hundred bytes","items":[1,2,3,4,5]}},"pad":"xxxxxxxx"})";
static_assert(kFixedBody.size() == 200);
