{"data": {"items": [{"title": "熊猫", "id": 11, "type": 3}, {"title": "", "id": 12, "type": 1}, {"title": "熊猫外传", "id": 13, "type": 3}]}}
