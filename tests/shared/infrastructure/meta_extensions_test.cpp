/*
 * Checks how the meta part of a response is put together from the request's meta, the first and
 * last id of the page and the handler's limit. Paging sent with the request wins over the
 * handler's limit; without it the answer still carries paging, with direction next. The cursor's
 * neighbours come from the page ends, and sorts are echoed from the request.
 */
#include "shared/infrastructure/extensions/meta_extensions.hpp"

#include <gtest/gtest.h>

#include "platform/uuid/uuid.hpp"
#include "shared/models/get_request_base.hpp"

namespace {

namespace Wire = Brastoke::Shared::Models;
using Brastoke::Shared::Infrastructure::Extensions::ToMetaResponse;
using Platform::Uuid;

const Uuid kFirst = Uuid::ParseExact("00000000-0000-7000-8000-000000000001");
const Uuid kLast = Uuid::ParseExact("00000000-0000-7000-8000-000000000009");

TEST(ToMetaResponse, WithoutRequestPagingAnswersTheHandlersLimitAndNext) {
  for (const int limit : {10, 100}) {
    const auto response = ToMetaResponse<Uuid>(std::nullopt, kFirst, kLast, limit);
    ASSERT_TRUE(response.Pagination.has_value());
    EXPECT_EQ(response.Pagination->Limit, limit);
    EXPECT_EQ(response.Pagination->Direction, Wire::PaginationDirection::next);
    // The cursor's members are in the order Current, Next, Previous: no current cursor was sent,
    // the last id leads forward and the first id leads back.
    EXPECT_EQ(response.Pagination->Cursor, (Wire::Cursor<Uuid>{std::nullopt, kLast, kFirst}));
    EXPECT_FALSE(response.OrderBies.has_value());
  }
  // A meta object without paging is treated like no meta at all, and an empty page still gets a
  // cursor object with nothing in it.
  const auto metaWithoutPaging =
      ToMetaResponse<Uuid>(Wire::MetaRequest<Uuid>{}, std::nullopt, std::nullopt, 10);
  EXPECT_EQ(metaWithoutPaging.Pagination->Limit, 10);
  EXPECT_EQ(metaWithoutPaging.Pagination->Cursor, Wire::Cursor<Uuid>{});
}

// If either end is missing, both neighbours stay empty. A page with a single row has the same id
// at both ends, so Next and Previous are equal.
TEST(ToMetaResponse, CursorNeighboursNeedBothEndsOfThePage) {
  struct Case {
    std::optional<Uuid> first;
    std::optional<Uuid> last;
    std::optional<Uuid> next;
    std::optional<Uuid> previous;
  };
  for (const auto& c : {Case{std::nullopt, std::nullopt, std::nullopt, std::nullopt},
                        Case{kFirst, std::nullopt, std::nullopt, std::nullopt},
                        Case{std::nullopt, kLast, std::nullopt, std::nullopt},
                        Case{kFirst, kFirst, kFirst, kFirst}, Case{kFirst, kLast, kLast, kFirst}}) {
    const auto cursor = *ToMetaResponse<Uuid>(std::nullopt, c.first, c.last, 10).Pagination->Cursor;
    EXPECT_EQ(cursor.Next, c.next);
    EXPECT_EQ(cursor.Previous, c.previous);
  }
}

TEST(ToMetaResponse, RequestPagingIsEchoedWithItsCursorAsCurrent) {
  Wire::MetaRequest<Uuid> meta;
  meta.Pagination = Wire::PaginationRequest<Uuid>{};
  meta.Pagination->Limit = 3;
  meta.Pagination->Direction = Wire::PaginationDirection::prev;
  meta.Pagination->Cursor = kLast;
  auto response = ToMetaResponse<Uuid>(meta, kFirst, kLast, 100);
  // The request's 3 is answered, not the handler's 100.
  EXPECT_EQ(response.Pagination->Limit, 3);
  EXPECT_EQ(response.Pagination->Direction, Wire::PaginationDirection::prev);
  EXPECT_EQ(response.Pagination->Cursor->Current, kLast);
  // Next comes from the last id of the page; it equals Current here only because the test uses
  // kLast for both.
  EXPECT_EQ(response.Pagination->Cursor->Next, kLast);

  // An emptied direction is echoed as absent and is not replaced by next.
  meta.Pagination->Direction.reset();
  response = ToMetaResponse<Uuid>(meta, std::nullopt, std::nullopt, 100);
  EXPECT_FALSE(response.Pagination->Direction.has_value());
}

// An empty sort list is left out of the answer, while a filled one is returned unchanged,
// including its order.
TEST(ToMetaResponse, SortListIsCopiedOnlyWhenPresentAndNotEmpty) {
  Wire::MetaRequest<Uuid> meta;
  meta.OrderBies = std::vector<Wire::OrderBy>{};
  EXPECT_FALSE(ToMetaResponse<Uuid>(meta, std::nullopt, std::nullopt, 10).OrderBies.has_value());
  meta.OrderBies = std::vector<Wire::OrderBy>{{"name", Wire::OrderByDirection::desc}, {"slug", {}}};
  EXPECT_EQ(ToMetaResponse<Uuid>(meta, std::nullopt, std::nullopt, 10).OrderBies, meta.OrderBies);
}

// Pins the defaults that the mapping and response tests build on when they leave members unset.
TEST(GetResponseBase, ReportsSuccessByDefault) {
  EXPECT_TRUE(Wire::GetResponseBase<Uuid>{}.Success);
  EXPECT_EQ(Wire::PaginationBase{}.Limit, 10);
  EXPECT_EQ(Wire::PaginationBase{}.Direction, Wire::PaginationDirection::next);
  EXPECT_EQ(Wire::Filter{}.Operator, Wire::ComparationOperator::eq);
  EXPECT_EQ(Wire::OrderBy{}.Direction, Wire::OrderByDirection::asc);
}

}  // namespace
