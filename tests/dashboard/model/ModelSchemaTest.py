"""The shipped JSON Schema of model descriptions: a valid schema that the
example and generated models satisfy, and that refuses what the reader
refuses for the shape of a model."""

import copy
import json
import subprocess
import sys
import unittest

import jsonschema

SCHEMA, EXAMPLE, GEN_MODEL = sys.argv[1:4]


class ModelSchema(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        with open(SCHEMA, encoding="utf-8") as f:
            cls.schema = json.load(f)
        jsonschema.Draft202012Validator.check_schema(cls.schema)
        cls.validator = jsonschema.Draft202012Validator(cls.schema)
        with open(EXAMPLE, encoding="utf-8") as f:
            cls.example = json.load(f)

    def test_example_and_generated_models_conform(self):
        self.validator.validate(self.example)
        generated = subprocess.run([GEN_MODEL, "300"], check=True, capture_output=True, text=True).stdout
        self.validator.validate(json.loads(generated))

    def test_refuses_models_of_the_wrong_shape(self):
        def changed(edit):
            model = copy.deepcopy(self.example)
            edit(model)
            return model

        cases = {
            "no artifacts": changed(lambda m: m.pop("artifacts")),
            "unknown top-level key": changed(lambda m: m.update(extra=1)),
            "other format": changed(lambda m: m.update(format="xml")),
            "version 2": changed(lambda m: m.update(version=2)),
            "artifact without type": changed(lambda m: m["artifacts"][0].pop("type")),
            "artifact with empty id": changed(lambda m: m["artifacts"][0].update(id="")),
            "unknown artifact key": changed(lambda m: m["artifacts"][0].update(colour="red")),
            "uuid of 31 digits": changed(lambda m: m["artifacts"][0].update(uuid="0" * 31)),
            "kind above 32 bits": changed(lambda m: m["relationships"][0].update(kind=2**32)),
            "negative count": changed(lambda m: m.update(interpreter={"f": {"plant": -1}})),
            "relationship index text": changed(lambda m: m.update(query={"relationships": ["0"]})),
        }
        for why, model in cases.items():
            with self.subTest(why):
                self.assertFalse(self.validator.is_valid(model))

    def test_accepts_a_dashed_uuid(self):
        model = copy.deepcopy(self.example)
        model["artifacts"][0]["uuid"] = "0123abcd-0123-4567-89ab-0123456789AB"
        self.validator.validate(model)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
