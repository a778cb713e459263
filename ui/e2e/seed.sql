-- A small catalogue for the end-to-end tests: 66 Magic cards (enough for two
-- result pages of 60), one card with two printings and a price history, and
-- three Lorcana cards so the game switcher has somewhere to go. Picture
-- addresses are left empty: the interface shows its text placeholder and no
-- request leaves the machine.
BEGIN;

INSERT INTO sets (code, name, set_type, released_at, card_count, game) VALUES
  ('tst', 'Test Set', 'expansion', '2024-01-05', 0, 'mtg'),
  ('old', 'Old Test Set', 'core', '1999-06-01', 0, 'mtg'),
  ('tlc', 'Test Lorcana Chapter', 'expansion', '2024-02-01', 0, 'lorcana');

INSERT INTO cards (oracle_id, name, mana_cost, cmc, type_line, oracle_text, colors, color_identity, keywords, legalities, game) VALUES
  ('00000000-0000-4000-a000-000000000001', 'Lightning Bolt', '{R}', 1, 'Instant', 'Lightning Bolt deals 3 damage to any target.', '["R"]', '["R"]', '[]', '{"standard":"not_legal","modern":"legal","legacy":"legal","premodern":"legal"}', 'mtg'),
  ('00000000-0000-4000-a000-000000000002', 'Sol Ring', '{1}', 1, 'Artifact', '{T}: Add {C}{C}.', '[]', '[]', '[]', '{"commander":"legal","vintage":"restricted","legacy":"banned"}', 'mtg'),
  ('00000000-0000-4000-a000-000000000003', 'Counterspell', '{U}{U}', 2, 'Instant', 'Counter target spell.', '["U"]', '["U"]', '[]', '{"modern":"not_legal","legacy":"legal"}', 'mtg');

WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 63)
INSERT INTO cards (oracle_id, name, mana_cost, cmc, type_line, oracle_text, colors, color_identity, keywords, legalities, game)
SELECT printf('00000000-0000-4000-b000-%012d', i), printf('Filler Golem %02d', i), '{3}', 3,
       'Artifact Creature — Golem', 'A sturdy test creature.', '[]', '[]', '[]', '{"modern":"legal"}', 'mtg'
FROM n;

INSERT INTO card_printings (scryfall_id, oracle_id, name, set_code, set_name, collector_number, rarity, released_at, finishes, game) VALUES
  ('10000000-0000-4000-a000-000000000001', '00000000-0000-4000-a000-000000000001', 'Lightning Bolt', 'tst', 'Test Set', '101', 'common', '2024-01-05', '["nonfoil","foil"]', 'mtg'),
  ('10000000-0000-4000-a000-000000000011', '00000000-0000-4000-a000-000000000001', 'Lightning Bolt', 'old', 'Old Test Set', '7', 'common', '1999-06-01', '["nonfoil"]', 'mtg'),
  ('10000000-0000-4000-a000-000000000002', '00000000-0000-4000-a000-000000000002', 'Sol Ring', 'tst', 'Test Set', '102', 'uncommon', '2024-01-05', '["nonfoil"]', 'mtg'),
  ('10000000-0000-4000-a000-000000000003', '00000000-0000-4000-a000-000000000003', 'Counterspell', 'old', 'Old Test Set', '8', 'rare', '1999-06-01', '["nonfoil"]', 'mtg');

WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 63)
INSERT INTO card_printings (scryfall_id, oracle_id, name, set_code, set_name, collector_number, rarity, released_at, finishes, game)
SELECT printf('20000000-0000-4000-b000-%012d', i), printf('00000000-0000-4000-b000-%012d', i), printf('Filler Golem %02d', i),
       'tst', 'Test Set', printf('%d', 200 + i), 'common', '2024-01-05', '["nonfoil"]', 'mtg'
FROM n;

INSERT INTO cards (oracle_id, name, mana_cost, cmc, type_line, oracle_text, colors, color_identity, game, attributes) VALUES
  ('lorcana:o-1', 'Test Mouse - Brave Scout', NULL, 2, 'Character · Storyborn', 'A brave little scout.', '["Amber"]', '["Amber"]', 'lorcana', '{"inks":["Amber"],"inkwell":true,"strength":2,"willpower":3,"lore":1}'),
  ('lorcana:o-2', 'Test Lamp', NULL, 1, 'Item', 'Shines.', '["Sapphire"]', '["Sapphire"]', 'lorcana', '{"ink":"Sapphire","inkwell":false}'),
  ('lorcana:o-3', 'Test Song', NULL, 3, 'Action · Song', 'Sing it.', '["Ruby"]', '["Ruby"]', 'lorcana', '{"inks":["Ruby"],"inkwell":true}');

INSERT INTO card_printings (scryfall_id, oracle_id, name, set_code, set_name, collector_number, rarity, released_at, game) VALUES
  ('lorcana:tlc-1', 'lorcana:o-1', 'Test Mouse - Brave Scout', 'tlc', 'Test Lorcana Chapter', '1', 'rare', '2024-02-01', 'lorcana'),
  ('lorcana:tlc-2', 'lorcana:o-2', 'Test Lamp', 'tlc', 'Test Lorcana Chapter', '2', 'common', '2024-02-01', 'lorcana'),
  ('lorcana:tlc-3', 'lorcana:o-3', 'Test Song', 'tlc', 'Test Lorcana Chapter', '3', 'uncommon', '2024-02-01', 'lorcana');

INSERT INTO prices (scryfall_id, usd, usd_foil, eur, captured_at) VALUES
  ('10000000-0000-4000-a000-000000000001', 3.0, 6.5, 2.5, '2024-03-02T00:00:00+00:00'),
  ('10000000-0000-4000-a000-000000000002', 1.25, NULL, 1.1, '2024-03-02T00:00:00+00:00');

INSERT INTO price_history (scryfall_id, usd, usd_foil, eur, captured_at) VALUES
  ('10000000-0000-4000-a000-000000000001', 2.0, 5.0, 1.8, '2024-03-01T00:00:00+00:00'),
  ('10000000-0000-4000-a000-000000000001', 3.0, 6.5, 2.5, '2024-03-02T00:00:00+00:00');

INSERT INTO card_rulings (oracle_id, published_at, comment, fetched_at) VALUES
  ('00000000-0000-4000-a000-000000000001', '2004-10-04', 'The damage is dealt by Lightning Bolt.', '2024-03-02T00:00:00+00:00');

INSERT INTO default_printing (oracle_id, scryfall_id)
SELECT oracle_id, scryfall_id FROM (
  SELECT oracle_id, scryfall_id,
         ROW_NUMBER() OVER (PARTITION BY oracle_id ORDER BY released_at DESC, scryfall_id DESC) AS rn
  FROM card_printings)
WHERE rn = 1;

INSERT INTO oracle_price_fallback (oracle_id, usd, usd_foil, eur)
SELECT o.oracle_id, MIN(p.usd), MIN(p.usd_foil), MIN(p.eur)
FROM card_printings o JOIN prices p ON p.scryfall_id = o.scryfall_id
WHERE p.usd IS NOT NULL OR p.eur IS NOT NULL
GROUP BY o.oracle_id;

UPDATE sets SET card_count = (SELECT COUNT(*) FROM card_printings p WHERE p.set_code = sets.code);

-- The tour covers the frame; the tests switch it off through local storage,
-- not here. Auto-sync stays off so no job starts behind the tests' backs.
INSERT OR REPLACE INTO app_settings (key, value) VALUES ('auto_sync', 'false');
COMMIT;
