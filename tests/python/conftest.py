import pytest

import quivel


def raises(exception, call):
    """The exception `call` raises, which must be of exactly this class (a subclass fails)."""
    with pytest.raises(exception) as raised:
        call()
    assert type(raised.value) is exception
    return raised.value


@pytest.fixture
def node_data():
    return {"_id": ["x", "y", "z"], "_label": [["P"], ["P", "Q"], []], "age": [30, None, 41]}


@pytest.fixture
def edge_data():
    """x->y twice and z->x: three edges over three endpoints."""
    return {
        "_src": ["x", "x", "z"],
        "_dst": ["y", "y", "x"],
        "_type": ["knows", "likes", "knows"],
        "_direction": [0, 0, 2],
        "weight": [1.0, 2.5, None],
    }


@pytest.fixture
def nodes(node_data):
    return quivel.NodeFrame.from_dict(node_data)


@pytest.fixture
def edges(edge_data):
    return quivel.EdgeFrame.from_dict(edge_data)


@pytest.fixture
def graph(node_data, edge_data):
    return quivel.graph(nodes=node_data, edges=edge_data)
