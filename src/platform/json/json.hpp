#pragma once

#include "platform/json/number.hpp"
#include "platform/json/parser.hpp"
#include "platform/json/value.hpp"
#include "platform/json/writer.hpp"
