-- Cards the deck tests add to the shared test catalogue: a legendary creature
-- to lead a deck, a partner pair, and the cards of the Moxfield sample the
-- link import reads (some of its names stay unknown on purpose).
BEGIN;
INSERT INTO cards (oracle_id, name, mana_cost, cmc, type_line, oracle_text, colors, color_identity, keywords, legalities, game) VALUES
  ('00000000-0000-4000-c000-000000000001', 'Krenko, Mob Boss', '{2}{R}{R}', 4, 'Legendary Creature — Goblin Warrior', '{T}: Create X 1/1 red Goblin creature tokens, where X is the number of Goblins you control.', '["R"]', '["R"]', '[]', '{"commander":"legal","modern":"legal","legacy":"legal"}', 'mtg'),
  ('00000000-0000-4000-c000-000000000002', 'Tymna the Weaver', '{1}{W}{B}', 3, 'Legendary Creature — Human Cleric', 'Lifelink
Partner (You can have two commanders if both have partner.)', '["W","B"]', '["W","B"]', '[]', '{"commander":"legal"}', 'mtg'),
  ('00000000-0000-4000-c000-000000000003', 'Kraum, Ludevic''s Opus', '{3}{U}{R}', 5, 'Legendary Creature — Zombie Horror', 'Flying, haste
Partner (You can have two commanders if both have partner.)', '["U","R"]', '["U","R"]', '[]', '{"commander":"legal"}', 'mtg'),
  ('00000000-0000-4000-c000-000000000004', 'Thassa''s Oracle', '{U}{U}', 2, 'Creature — Merfolk Wizard', 'When Thassa''s Oracle enters the battlefield, look at the top X cards of your library.', '["U"]', '["U"]', '[]', '{"commander":"legal"}', 'mtg'),
  ('00000000-0000-4000-c000-000000000005', 'Command Tower', NULL, 0, 'Land', '{T}: Add one mana of any color in your commander''s color identity.', '[]', '[]', '[]', '{"commander":"legal"}', 'mtg'),
  ('00000000-0000-4000-c000-000000000006', 'Island', NULL, 0, 'Basic Land — Island', '({T}: Add {U}.)', '[]', '["U"]', '[]', '{"commander":"legal","modern":"legal","legacy":"legal"}', 'mtg');

INSERT INTO card_printings (scryfall_id, oracle_id, name, set_code, set_name, collector_number, rarity, released_at, finishes, game)
SELECT '30000000-0000-4000-c000-' || substr(oracle_id, 25), oracle_id, name, 'tst', 'Test Set', '3' || substr(oracle_id, 34), 'rare', '2024-01-05', '["nonfoil"]', 'mtg'
FROM cards WHERE oracle_id LIKE '00000000-0000-4000-c000-%';

INSERT OR REPLACE INTO default_printing (oracle_id, scryfall_id)
SELECT oracle_id, '30000000-0000-4000-c000-' || substr(oracle_id, 25) FROM cards WHERE oracle_id LIKE '00000000-0000-4000-c000-%';
COMMIT;
