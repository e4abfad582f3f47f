#!/usr/bin/python3
"""The clip sheet in a real browser: Debian's chromium, headless, driven by
chromedriver through selenium, on the page sheet_game.sh cut.

    clip_sheet_test.py CLIPS_FOLDER [SCREENSHOT.png]

With a second argument the page is also photographed there (docs/clip-sheet.png).
"""
import json
import pathlib
import shutil
import sys
import tempfile
import unittest

from selenium import webdriver
from selenium.common.exceptions import NoAlertPresentException
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import Select, WebDriverWait

CLIPS = pathlib.Path(sys.argv[1]).resolve() if len(sys.argv) > 1 else None
SCREENSHOT = pathlib.Path(sys.argv[2]).resolve() if len(sys.argv) > 2 else None
# A bound on how long the browser may take to do what it was asked, not a
# measure of it: every wait ends as soon as its condition holds.
LIMIT = 60
HOSTILE_BATTER = "<img src=x onerror=alert(1)>"


def start_browser():
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    for flag in ("--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
                 "--autoplay-policy=no-user-gesture-required", "--mute-audio", "--window-size=1100,900"):
        options.add_argument(flag)
    # Every request the page makes, from the DevTools network events.
    options.set_capability("goog:loggingPrefs", {"performance": "ALL"})
    driver = webdriver.Chrome(service=Service(executable_path="/usr/bin/chromedriver"), options=options)
    # Counts every alert() the page would show, before any of its script runs.
    driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {
        "source": "window.__alerts = 0; window.alert = function () { window.__alerts += 1; };"})
    return driver


class ClipSheet(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.page = CLIPS / "index.html"
        cls.driver = start_browser()

    @classmethod
    def tearDownClass(cls):
        cls.driver.quit()

    def setUp(self):
        self.driver.get(self.page.as_uri())
        self.wait = WebDriverWait(self.driver, LIMIT)
        self.wait.until(lambda d: d.execute_script(
            "return [...document.images].every((i) => i.complete)"))
        self.data = json.loads(self.driver.execute_script(
            "return document.getElementById('sheet-data').textContent"))

    def cards(self):
        return self.driver.find_elements(By.CSS_SELECTOR, "article.card")

    def shown_cards(self):
        return self.driver.find_elements(By.CSS_SELECTOR, "article.card:not(.hidden)")

    def test_the_page_asks_nothing_of_the_network(self):
        urls = []
        for entry in self.driver.get_log("performance"):
            message = json.loads(entry["message"])["message"]
            if message["method"] == "Network.requestWillBeSent":
                urls.append(message["params"]["request"]["url"])
        self.assertTrue(any(url.endswith("/index.html") for url in urls), urls)
        self.assertTrue(any(url.endswith(".jpg") for url in urls), urls)
        for url in urls:
            self.assertTrue(url.startswith("file://") or url.startswith("data:"), url)
        resources = self.driver.execute_script(
            "return performance.getEntriesByType('resource').map((e) => e.name)")
        for url in resources:
            self.assertTrue(url.startswith("file://"), url)

    def test_every_saved_clip_shows_its_picture_and_the_others_their_reason(self):
        cards = self.cards()
        self.assertEqual(len(cards), len(self.data["pitches"]))
        outcomes = [p["outcome"] for p in self.data["pitches"]]
        self.assertEqual(outcomes.count("skipped"), 1)
        self.assertEqual(outcomes.count("failed"), 1)
        for card, pitch in zip(cards, self.data["pitches"]):
            pictures = card.find_elements(By.TAG_NAME, "img")
            if pitch["outcome"] == "saved":
                self.assertEqual(len(pictures), 1, pitch["play_id"])
                self.assertGreater(self.driver.execute_script("return arguments[0].naturalWidth", pictures[0]),
                                   0, pitch["play_id"])
            else:
                self.assertEqual(pictures, [], pitch["play_id"])
        skipped = self.driver.find_element(By.CSS_SELECTOR, "article.card.skipped .reason").text
        self.assertIn("Skipped: offset 90.000s out of range", skipped)
        failed = self.driver.find_element(By.CSS_SELECTOR, "article.card.failed .reason").text
        self.assertIn("Failed: ffmpeg exited with", failed)
        self.assertIn("fail-me", self.driver.find_element(By.CSS_SELECTOR, "article.card.failed").text)

    def test_the_batter_filter_shows_exactly_that_batters_pitches(self):
        for batter in ("Kel O'Varra", HOSTILE_BATTER):
            Select(self.driver.find_element(By.ID, "batter")).select_by_value(batter)
            expected = [str(i) for i, p in enumerate(self.data["pitches"]) if p["batter"] == batter]
            shown = [card.get_attribute("data-index") for card in self.shown_cards()]
            self.assertEqual(shown, expected, batter)
            self.assertEqual(self.driver.find_element(By.ID, "shown").text,
                             f"{len(expected)} of {len(self.data['pitches'])} pitches shown")
        Select(self.driver.find_element(By.ID, "batter")).select_by_value("")
        self.assertEqual(len(self.shown_cards()), len(self.data["pitches"]))

    def test_a_click_plays_the_clip_and_the_right_arrow_moves_to_the_next_pitch(self):
        first = self.driver.find_element(By.CSS_SELECTOR, "article.card.saved")
        first.click()
        video = self.driver.find_element(By.ID, "video")
        self.wait.until(lambda d: d.execute_script("return arguments[0].currentTime > 0.3", video))
        self.assertIsNone(self.driver.execute_script("return arguments[0].error && arguments[0].error.code", video))
        self.assertTrue(video.get_attribute("src").endswith(self.data["pitches"][0]["clip"].split("/")[-1]))
        self.assertEqual(self.driver.find_element(By.CSS_SELECTOR, "article.card.playing").get_attribute("data-index"),
                         "0")

        # Past the failed pitch, which has no clip, straight to the next that has one.
        failed = next(i for i, p in enumerate(self.data["pitches"]) if p["outcome"] == "failed")
        self.driver.find_elements(By.CSS_SELECTOR, "article.card")[failed - 1].click()
        self.driver.find_element(By.TAG_NAME, "body").send_keys(Keys.ARROW_RIGHT)
        playing = self.driver.find_element(By.CSS_SELECTOR, "article.card.playing")
        self.assertEqual(playing.get_attribute("data-index"), str(failed + 1))
        self.driver.find_element(By.TAG_NAME, "body").send_keys(Keys.ARROW_LEFT)
        playing = self.driver.find_element(By.CSS_SELECTOR, "article.card.playing")
        self.assertEqual(playing.get_attribute("data-index"), str(failed - 1))
        self.wait.until(lambda d: d.execute_script("return arguments[0].currentTime > 0.3", video))

    def test_a_batter_written_as_markup_shows_as_text_and_runs_nothing(self):
        cards = [c for c in self.cards() if HOSTILE_BATTER in c.find_element(By.CLASS_NAME, "batter").text]
        self.assertEqual(len(cards), 5)
        self.assertEqual(self.driver.execute_script(
            "return [...document.images].filter((i) => i.getAttribute('src') === 'x').length"), 0)
        self.assertEqual(self.driver.execute_script("return window.__alerts"), 0)
        with self.assertRaises(NoAlertPresentException):
            self.driver.switch_to.alert.text

    def test_a_clip_the_browser_cannot_play_keeps_its_picture_and_links_the_file(self):
        with tempfile.TemporaryDirectory() as scratch:
            copy = pathlib.Path(scratch) / "clips"
            shutil.copytree(CLIPS, copy)
            # Bytes no browser decodes stand in for a codec it lacks.
            (copy / self.data["pitches"][0]["clip"]).write_bytes(b"\0\0\0\x18ftypmp42" + b"\x42" * 4096)
            self.driver.get((copy / "index.html").as_uri())
            self.driver.find_element(By.CSS_SELECTOR, "article.card.saved").click()
            cannot = self.driver.find_element(By.ID, "cannot")
            self.wait.until(lambda d: cannot.is_displayed())
            self.assertIn("This browser cannot play this clip (h264).", cannot.text)
            link = cannot.find_element(By.TAG_NAME, "a")
            self.assertTrue(link.get_attribute("href").endswith(self.data["pitches"][0]["clip"].split("/")[-1]))
            picture = self.driver.find_element(By.CSS_SELECTOR, "article.card.saved img")
            self.assertGreater(self.driver.execute_script("return arguments[0].naturalWidth", picture), 0)

    def test_a_phones_width_needs_no_sideways_scrolling(self):
        self.driver.set_window_size(390, 844)
        try:
            self.driver.get(self.page.as_uri())
            width = self.driver.execute_script("return document.documentElement.scrollWidth - window.innerWidth")
            self.assertLessEqual(width, 0)
        finally:
            self.driver.set_window_size(1100, 900)

    def test_zz_screenshot(self):
        if SCREENSHOT is None:
            self.skipTest("no screenshot asked for")
        self.driver.set_window_size(1000, 760)
        self.driver.get(self.page.as_uri())
        self.wait.until(lambda d: d.execute_script("return [...document.images].every((i) => i.complete)"))
        self.driver.save_screenshot(str(SCREENSHOT))


if __name__ == "__main__":
    if CLIPS is None:
        sys.exit(__doc__)
    unittest.main(argv=sys.argv[:1], verbosity=2)
