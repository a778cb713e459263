import { describe, it, expect } from "vitest";
import { draftPrice, draftPriceRefusal, draftQuantity, listingCard, tabLabel } from "./market.js";

describe("marketplace page helpers", () => {
  it("count copies in the cart's label and unread messages in the messages' label", () => {
    expect(tabLabel("cart", { cartCount: 0 })).toBe("Cart");
    expect(tabLabel("cart", { cartCount: 2 })).toBe("Cart (2)");
    expect(tabLabel("messages", { unread: 1 })).toBe("Messages (1)");
    expect(tabLabel("listings")).toBe("My Listings");
  });

  it("read the draft fields as the core takes them", () => {
    const prices = [["", 0], ["  ", 0], ["abc", 0], ["2.5", 2.5], [" 3 ", 3], ["1e400", 0], ["-1", -1]];
    for (const [text, value] of prices) expect(draftPrice(text), text).toBe(value);
    const quantities = [["", 1], ["0", 1], ["-3", 1], ["4", 4], ["2.7", 2], ["x", 1]];
    for (const [text, value] of quantities) expect(draftQuantity(text), text).toBe(value);
  });

  it("refuse a draft price the core would refuse", () => {
    const cases = [["", null], ["abc", null], ["1000000", null], ["-1000000", null], ["2.5", null],
      ["1000000.01", "The price can be at most 1,000,000."], ["1e308", "The price can be at most 1,000,000."],
      ["1e400", "The price can be at most 1,000,000."], ["-1e308", "The price can be at least -1,000,000."]];
    for (const [text, refusal] of cases) expect(draftPriceRefusal(text), text).toBe(refusal);
  });

  it("give a listing without a card name the name Card", () => {
    const card = listingCard({ id: 1, scryfall_id: "p1", card_name: null, image_small: "s.jpg", set_code: "lea",
      condition: "NM", foil: false, price: 3, quantity: 1, seller: "Local Seller" });
    expect(card).toEqual({ scryfall_id: "p1", name: "Card", set_code: "lea", image_small: "s.jpg", image_normal: "s.jpg", usd: 3 });
  });
});
