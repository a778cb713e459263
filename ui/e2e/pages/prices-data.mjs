// Rows the Dashboard and Prices tests add to the seeded catalogue: a small
// collection, three price snapshots of it, a wishlist with one card at its
// target price, and two decks.
export const BOLT = "10000000-0000-4000-a000-000000000001";
export const SOL_RING = "10000000-0000-4000-a000-000000000002";
export const COUNTERSPELL = "10000000-0000-4000-a000-000000000003";

export const COLLECTION_SQL = `
INSERT INTO collection_items (scryfall_id, quantity, condition, foil, added_at) VALUES
  ('${BOLT}', 4, 'NM', 0, '2024-03-01T00:00:00+00:00'),
  ('${SOL_RING}', 2, 'NM', 0, '2024-03-01T00:00:00+00:00'),
  ('${COUNTERSPELL}', 1, 'NM', 0, '2024-03-01T00:00:00+00:00');
-- The seed already holds the Bolt at 2.00 on March 1 and 3.00 on March 2.
INSERT INTO price_history (scryfall_id, usd, usd_foil, eur, captured_at) VALUES
  ('${SOL_RING}', 1.5, NULL, 1.2, '2024-03-01T00:00:00+00:00'),
  ('${SOL_RING}', 1.0, NULL, 1.0, '2024-03-02T00:00:00+00:00'),
  ('${COUNTERSPELL}', 0.5, NULL, NULL, '2024-03-02T00:00:00+00:00'),
  ('${BOLT}', 3.5, 7.0, 2.9, '2024-03-03T00:00:00+00:00'),
  ('${SOL_RING}', 0.75, NULL, 0.8, '2024-03-03T00:00:00+00:00');
`;

export const DASHBOARD_SQL = `${COLLECTION_SQL}
INSERT INTO wishlist_items (scryfall_id, quantity, foil, added_at, target_price) VALUES
  ('${BOLT}', 2, 0, '2024-03-01T00:00:00+00:00', 5.0),
  ('${COUNTERSPELL}', 1, 0, '2024-03-01T00:00:00+00:00', NULL);
INSERT INTO decks (name, format, color_identity, game, created_at, updated_at) VALUES
  ('Burn', 'modern', '["R"]', 'mtg', '2024-03-01T10:00:00+00:00', '2024-03-05T10:00:00+00:00'),
  ('Counter Control', 'legacy', '["U"]', 'mtg', '2024-03-01T10:00:00+00:00', '2024-03-04T10:00:00+00:00'),
  ('Lamp Tricks', 'core', '["Sapphire"]', 'lorcana', '2024-03-01T10:00:00+00:00', '2024-03-06T10:00:00+00:00');
INSERT OR REPLACE INTO app_settings (key, value) VALUES ('last_sync_at', '2024-03-03T09:30:00+00:00');
`;
